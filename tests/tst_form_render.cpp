// The built window drawn offscreen: the Chinese texts must come out in a font
// that has their characters, since the requested family "等线" is usually
// missing off Windows, and the partition table's check boxes must show their
// state. The pictures are kept in the build folder for review.

#include "check_box_pictures.h"
#include "ui/item_check_style.h"
#include "ui_mainwindows.h"

#include <QtTest>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>

namespace {

// Lays the text out as the widget would and reports any character that no
// font at hand can draw.
QString missing_characters(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QString missing;
    int drawn = 0;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                missing += QStringLiteral("[glyph 0 in %1]").arg(raw.familyName());
            ++drawn;
        }
    }
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        bool supported = false;
        for (const QGlyphRun &run : layout.glyphRuns())
            supported = supported || run.rawFont().supportsCharacter(c);
        if (!supported)
            missing += c;
    }
    if (drawn == 0)
        missing += QStringLiteral("[nothing laid out]");
    return missing;
}

} // namespace

class TestFormRender : public QObject
{
    Q_OBJECT

private slots:
    void a_font_for_chinese_is_installed();
    void chinese_texts_have_glyphs_data();
    void chinese_texts_have_glyphs();
    void partition_check_states_are_told_apart();
    void window_picture_for_review();
};

void TestFormRender::a_font_for_chinese_is_installed()
{
    QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
             "no font for Simplified Chinese: install fonts-wqy-microhei");
}

void TestFormRender::chinese_texts_have_glyphs_data()
{
    QTest::addColumn<QString>("member");
    for (const char *name : {"label_24", "label_img_path", "label_3", "label_21", "label_29", "label_10",
                             "label_uart_device_update", "label_11",
                             "checkBox_burn_autodownload", "checkBox_burn_rebooot", "pushButton_burn_download",
                             "table_img_partition"})
        QTest::newRow(name) << name;
}

// Each text in the font its widget uses, families "等线" and the inherited one alike.
void TestFormRender::chinese_texts_have_glyphs()
{
    QFETCH(QString, member);
    QMainWindow window;
    Ui_TovrimexBurn ui;
    ui.setupUi(&window);
    auto *widget = window.findChild<QWidget *>(member);
    QVERIFY(widget);
    QString text;
    if (auto *label = qobject_cast<QLabel *>(widget))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        text = button->text();
    else if (auto *table = qobject_cast<QTableWidget *>(widget))
        text = table->item(0, 0)->text();
    QVERIFY(!text.isEmpty());
    const QString missing = missing_characters(text, widget->font());
    QVERIFY2(missing.isEmpty(), qPrintable(text + QStringLiteral(": ") + missing));
}

// Ticked, unticked and half ticked each look different, and none of them
// like the bare background, with the table's own transparent style sheet.
void TestFormRender::partition_check_states_are_told_apart()
{
    QMainWindow window;
    Ui_TovrimexBurn ui;
    ui.setupUi(&window);
    keep_item_checks_readable(ui.table_img_partition);
    QTableWidget *table = ui.table_img_partition;
    table->item(1, 0)->setCheckState(Qt::Unchecked);
    table->item(2, 0)->setCheckState(Qt::PartiallyChecked);
    QCOMPARE(table->item(0, 0)->checkState(), Qt::Checked);
    QVERIFY(!table->item(0, 1)); // the background's cell
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const CheckBoxPictures boxes(&window, table);
    const QString path = QStringLiteral(TOVRIMEX_BINARY_DIR "/form_partition_checks.png");
    QVERIFY2(boxes.window_picture().save(path), qPrintable(path));
    const QString alike = alike_check_boxes(boxes, {0, 1, 2}, 0);
    QVERIFY2(alike.isEmpty(), qPrintable(alike + QStringLiteral(" (see ") + path + QStringLiteral(")")));
}

// The form as the window shows it: set up, then its check boxes kept readable.
void TestFormRender::window_picture_for_review()
{
    QMainWindow window;
    Ui_TovrimexBurn ui;
    ui.setupUi(&window);
    keep_item_checks_readable(ui.table_img_partition);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPixmap picture = window.grab();
    QCOMPARE(picture.size() / picture.devicePixelRatio(), QSize(600, 533));
    const QString path = QStringLiteral(TOVRIMEX_BINARY_DIR "/form_window.png");
    QVERIFY2(picture.save(path), qPrintable(path));
    qInfo("window picture: %s", qPrintable(path));
}

QTEST_MAIN(TestFormRender)
#include "tst_form_render.moc"
