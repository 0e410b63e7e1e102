// The texts of the main window form: every text that retranslateUi sets, in
// its order, through the translation hook with the window's context, except
// the empty texts of the four colour strips, which are set directly.

#include "ui_mainwindows.h"

#include <QtTest>

#include <QTranslator>

#include <functional>

namespace {

using Target = std::function<QString(const Ui_TovrimexBurn &, const QMainWindow &)>;

Target label(QLabel *Ui_TovrimexBurn::*member)
{
    return [member](const Ui_TovrimexBurn &ui, const QMainWindow &) { return (ui.*member)->text(); };
}

template<typename Button>
Target button(Button *Ui_TovrimexBurn::*member)
{
    return [member](const Ui_TovrimexBurn &ui, const QMainWindow &) { return (ui.*member)->text(); };
}

template<typename Combo>
Target combo_item(Combo *Ui_TovrimexBurn::*member, int index)
{
    return [member, index](const Ui_TovrimexBurn &ui, const QMainWindow &) {
        return (ui.*member)->itemText(index);
    };
}

Target table_item(char where, int row, int column)
{
    return [where, row, column](const Ui_TovrimexBurn &ui, const QMainWindow &) {
        const QTableWidget *table = ui.table_img_partition;
        const QTableWidgetItem *item = where == 'h' ? table->horizontalHeaderItem(column)
                                       : where == 'v' ? table->verticalHeaderItem(row)
                                                      : table->item(row, column);
        return item ? item->text() : QStringLiteral("<no item>");
    };
}

struct Step
{
    const char *name;
    Target target;
    const char *text;
    bool translated;
};

// In the order retranslateUi sets them, which is the order of creation.
const std::vector<Step> &steps()
{
    static const std::vector<Step> list = {
        {"window title", [](const Ui_TovrimexBurn &, const QMainWindow &w) { return w.windowTitle(); },
         "Tovrimex Downloader v0.2", true},
        {"label_25", label(&Ui_TovrimexBurn::label_25), "", false},
        {"label_24", label(&Ui_TovrimexBurn::label_24), "文件信息", true},
        {"label_img_path",
         [](const Ui_TovrimexBurn &ui, const QMainWindow &) { return ui.label_img_path->text(); },
         "拖动文件到这 或者 点击添加文件", true},
        {"label_img_soc", label(&Ui_TovrimexBurn::label_img_soc), "-", true},
        {"label_3", label(&Ui_TovrimexBurn::label_3), "板级型号", true},
        {"label", label(&Ui_TovrimexBurn::label), "SOC型号", true},
        {"label_img_version", label(&Ui_TovrimexBurn::label_img_version), "-", true},
        {"label_img_board", label(&Ui_TovrimexBurn::label_img_board), "-", true},
        {"label_5", label(&Ui_TovrimexBurn::label_5), "版本号", true},
        {"label_7", label(&Ui_TovrimexBurn::label_7), "存储介质", true},
        {"label_img_flash", label(&Ui_TovrimexBurn::label_img_flash), "-", true},
        {"label_22", label(&Ui_TovrimexBurn::label_22), "", false},
        {"label_21", label(&Ui_TovrimexBurn::label_21), "文件分区", true},
        {"column header 0", table_item('h', -1, 0), "新建列", true},
        {"column header 1", table_item('h', -1, 1), "新建列", true},
        {"row header 0", table_item('v', 0, -1), "新建行", true},
        {"row header 1", table_item('v', 1, -1), "新建行", true},
        {"row header 2", table_item('v', 2, -1), "新建行", true},
        {"row header 3", table_item('v', 3, -1), "新建行", true},
        {"cell (0, 0)", table_item('c', 0, 0), "全选", true},
        {"cell (1, 0)", table_item('c', 1, 0), "SQL", true},
        {"cell (1, 1)", table_item('c', 1, 1), "0.0 KB", true},
        {"cell (2, 0)", table_item('c', 2, 0), "OS", true},
        {"cell (2, 1)", table_item('c', 2, 1), "0.0 KB", true},
        {"cell (3, 0)", table_item('c', 3, 0), "RODATA", true},
        {"cell (3, 1)", table_item('c', 3, 1), "0.0 MB", true},
        {"label_28", label(&Ui_TovrimexBurn::label_28), "", false},
        {"label_29", label(&Ui_TovrimexBurn::label_29), "设备信息", true},
        {"comboBox_device_list item 0", combo_item(&Ui_TovrimexBurn::comboBox_device_list, 0), "2:1-2", true},
        {"comboBox_method_list item 0", combo_item(&Ui_TovrimexBurn::comboBox_method_list, 0), "USB", true},
        {"label_10", label(&Ui_TovrimexBurn::label_10), "连接方式", true},
        {"label_select_device_name", label(&Ui_TovrimexBurn::label_select_device_name), "选择设备", true},
        {"label_baud_name", label(&Ui_TovrimexBurn::label_baud_name), "波特率", true},
        {"comboBox_baud_list item 0", combo_item(&Ui_TovrimexBurn::comboBox_baud_list, 0), "2000000", true},
        {"comboBox_baud_list item 1", combo_item(&Ui_TovrimexBurn::comboBox_baud_list, 1), "921600", true},
        {"comboBox_baud_list item 2", combo_item(&Ui_TovrimexBurn::comboBox_baud_list, 2), "115200", true},
        {"label_uart_device_update",
         [](const Ui_TovrimexBurn &ui, const QMainWindow &) { return ui.label_uart_device_update->text(); },
         "点击查询设备", true},
        {"label_device_status",
         [](const Ui_TovrimexBurn &ui, const QMainWindow &) { return ui.label_device_status->text(); },
         "设备未连接", true},
        {"label_11", label(&Ui_TovrimexBurn::label_11), "启动阶段", true},
        {"label_16", label(&Ui_TovrimexBurn::label_16), "BOOT加密", true},
        {"label_66", label(&Ui_TovrimexBurn::label_66), "安全启动", true},
        {"label_device_boot", label(&Ui_TovrimexBurn::label_device_boot), "-", true},
        {"label_device_antirollback", label(&Ui_TovrimexBurn::label_device_antirollback), "-", true},
        {"label_device_boot_secure", label(&Ui_TovrimexBurn::label_device_boot_secure), "-", true},
        {"label_18", label(&Ui_TovrimexBurn::label_18), "防回滚", true},
        {"label_device_boot_encryption", label(&Ui_TovrimexBurn::label_device_boot_encryption), "-", true},
        {"label_32", label(&Ui_TovrimexBurn::label_32), "", false},
        {"label_33", label(&Ui_TovrimexBurn::label_33), "烧录设置", true},
        {"checkBox_burn_autodownload", button(&Ui_TovrimexBurn::checkBox_burn_autodownload),
         "设备进boot时自动下载", true},
        {"checkBox_burn_rebooot", button(&Ui_TovrimexBurn::checkBox_burn_rebooot), "烧写成功后重启设备", true},
        {"pushButton_burn_download", button(&Ui_TovrimexBurn::pushButton_burn_download), "Download/烧录", true},
    };
    return list;
}

// Every text of the window at one moment, for the check that nothing is set
// before retranslateUi begins.
QStringList all_texts(const QMainWindow &window)
{
    QStringList texts{window.windowTitle()};
    const QWidget *central = window.centralWidget();
    if (!central)
        return texts;
    for (const QLabel *label : central->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts.append(label->text());
    for (const QAbstractButton *button : central->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        texts.append(button->text());
    for (const QComboBox *combo : central->findChildren<QComboBox *>(Qt::FindDirectChildrenOnly)) {
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
    }
    for (const QTableWidget *table : central->findChildren<QTableWidget *>(Qt::FindDirectChildrenOnly)) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (table->horizontalHeaderItem(c))
                texts.append(table->horizontalHeaderItem(c)->text());
        }
        for (int r = 0; r < table->rowCount(); ++r) {
            if (table->verticalHeaderItem(r))
                texts.append(table->verticalHeaderItem(r)->text());
            for (int c = 0; c < table->columnCount(); ++c) {
                if (table->item(r, c))
                    texts.append(table->item(r, c)->text());
            }
        }
    }
    return texts;
}

// A translator that marks what it translates and notes every call, with the
// state of the window at that moment.
class RecordingTranslator : public QTranslator
{
public:
    struct Call
    {
        QString context;
        QString source;
        bool null_disambiguation;
        bool table_sorting;
    };

    const QMainWindow *window = nullptr;
    mutable QList<Call> calls;
    mutable QStringList texts_at_first_call;
    mutable QList<int> combo_counts_at_first_call;

    static QString mark(const QString &source) { return QStringLiteral("«") + source + QStringLiteral("»"); }

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *source, const char *disambiguation,
                      int) const override
    {
        if (!window || qstrcmp(context, "TovrimexBurn") != 0)
            return QString();
        const auto *table = window->findChild<QTableWidget *>(QStringLiteral("table_img_partition"));
        if (calls.isEmpty()) {
            texts_at_first_call = all_texts(*window);
            for (const char *name : {"comboBox_method_list", "comboBox_baud_list", "comboBox_device_list"})
                combo_counts_at_first_call.append(window->findChild<QComboBox *>(QLatin1String(name))->count());
        }
        calls.append({QString::fromUtf8(context), QString::fromUtf8(source), disambiguation == nullptr,
                      table && table->isSortingEnabled()});
        return mark(QString::fromUtf8(source));
    }
};

struct TranslatedForm
{
    QMainWindow window;
    RecordingTranslator translator;
    Ui_TovrimexBurn ui;

    TranslatedForm()
    {
        translator.window = &window;
        QCoreApplication::installTranslator(&translator);
        ui.setupUi(&window);
        QCoreApplication::removeTranslator(&translator);
    }
};

} // namespace

class TestFormTexts : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void translated_in_order_with_the_window_context();
    void nothing_is_set_before_the_texts();
    void sorting_is_off_for_the_cell_texts_only();
    void image_label_announces_the_hint();
    void strips_are_emptied_with_the_texts();
};

void TestFormTexts::text_data()
{
    QTest::addColumn<int>("step");
    for (int i = 0; i < int(steps().size()); ++i)
        QTest::addRow("%d %s", i + 1, steps()[i].name) << i;
}

// With no translator installed (as in the program) the window shows the
// source texts; with one, the translated texts arrive and the strips stay empty.
void TestFormTexts::text()
{
    QFETCH(int, step);
    const Step &s = steps()[step];
    const QString source = QString::fromUtf8(s.text);

    QMainWindow window;
    Ui_TovrimexBurn ui;
    ui.setupUi(&window);
    QCOMPARE(s.target(ui, window), source);

    TranslatedForm translated;
    QCOMPARE(s.target(translated.ui, translated.window),
             s.translated ? RecordingTranslator::mark(source) : source);
}

void TestFormTexts::translated_in_order_with_the_window_context()
{
    TranslatedForm form;
    QStringList expected;
    for (const Step &s : steps()) {
        if (s.translated)
            expected.append(QString::fromUtf8(s.text));
    }
    QCOMPARE(expected.size(), 48);

    QStringList sources;
    for (const RecordingTranslator::Call &call : form.translator.calls) {
        QCOMPARE(call.context, QStringLiteral("TovrimexBurn"));
        QVERIFY(call.null_disambiguation);
        sources.append(call.source);
    }
    QCOMPARE(sources, expected);
}

// setupUi builds everything without a text; all of them come from
// retranslateUi, whose first step is the window title.
void TestFormTexts::nothing_is_set_before_the_texts()
{
    TranslatedForm form;
    const QStringList before = form.translator.texts_at_first_call;
    QCOMPARE(before.size(), 1 + 30 + 3 + 5 + 13);
    for (const QString &text : before)
        QCOMPARE(text, QString());
    QCOMPARE(form.translator.combo_counts_at_first_call, (QList<int>{1, 3, 1}));
}

void TestFormTexts::sorting_is_off_for_the_cell_texts_only()
{
    // As setupUi leaves it: off throughout, and off afterwards.
    {
        TranslatedForm form;
        for (const RecordingTranslator::Call &call : form.translator.calls)
            QVERIFY(!call.table_sorting);
        QVERIFY(!form.ui.table_img_partition->isSortingEnabled());
    }

    // Switched on beforehand: only the cell texts are set with it off, and
    // it is put back on.
    QMainWindow window;
    Ui_TovrimexBurn ui;
    ui.setupUi(&window);
    ui.table_img_partition->setSortingEnabled(true);

    RecordingTranslator translator;
    translator.window = &window;
    QCoreApplication::installTranslator(&translator);
    ui.retranslateUi(&window);
    QCoreApplication::removeTranslator(&translator);

    QStringList off;
    QStringList on;
    for (const RecordingTranslator::Call &call : translator.calls)
        (call.table_sorting ? on : off).append(call.source);
    QCOMPARE(off, (QStringList{QString::fromUtf8("全选"), "SQL", "0.0 KB", "OS", "0.0 KB", "RODATA", "0.0 MB"}));
    QCOMPARE(on.size(), 48 - 7);
    QCOMPARE(on.at(on.indexOf(QString::fromUtf8("文件分区")) + 1), QString::fromUtf8("新建列"));
    QVERIFY(ui.table_img_partition->isSortingEnabled());
}

// The form sets the hint through the drop label's own setText; during setupUi
// nobody listens yet, but a later retranslateUi reaches whoever does.
void TestFormTexts::image_label_announces_the_hint()
{
    QMainWindow window;
    Ui_TovrimexBurn ui;
    ui.setupUi(&window);
    QSignalSpy changed(ui.label_img_path, &FileDropLabel::textChanged);
    ui.retranslateUi(&window);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), QString::fromUtf8("拖动文件到这 或者 点击添加文件"));
}

// The strips' empty texts belong to the text pass like every other text: a
// later retranslateUi empties them again.
void TestFormTexts::strips_are_emptied_with_the_texts()
{
    QMainWindow window;
    Ui_TovrimexBurn ui;
    ui.setupUi(&window);
    const QList<QLabel *> strips{ui.label_25, ui.label_22, ui.label_28, ui.label_32};
    for (QLabel *strip : strips)
        strip->setText(QStringLiteral("x"));
    ui.retranslateUi(&window);
    for (QLabel *strip : strips)
        QCOMPARE(strip->text(), QString());
}

QTEST_MAIN(TestFormTexts)
#include "tst_form_texts.moc"
