// The image drop label and the clickable label: text announcements, clicks
// from any button, and which drops are taken.

#include "ui/file_drop_label.h"

#include <QtTest>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <memory>

namespace {

// Any name other than "FileDropLabel" gives a ClickableLabel, so a misspelt row is caught only
// where the class name itself is compared. The label is owned both by the returned pointer and by
// `parent`: callers declare the parent first, so the label dies first and leaves the parent's
// child list. In the other order it would be deleted twice.
std::unique_ptr<QLabel> make_label(const QString &cls, QWidget *parent = nullptr)
{
    if (cls == QLatin1String("FileDropLabel"))
        return std::make_unique<FileDropLabel>(parent);
    return std::make_unique<ClickableLabel>(parent);
}

// Records the mouse presses that reach it, to show that a label keeps its own.
class PressRecorder : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Counted before the base handler runs. That handler ignores the event, as a plain widget
        // does, so this class only observes presses and does not swallow them.
        ++presses;
        QWidget::mousePressEvent(event);
    }
};

// Delivers the event synchronously and straight to the widget, so the label need not be shown and
// its effects can be checked on the next line. The position is the centre: a label of 100 by 40 is
// hit at (50, 20).
void send_mouse(QWidget *widget, QEvent::Type type, Qt::MouseButton button)
{
    const QPointF pos(widget->width() / 2.0, widget->height() / 2.0);
    // Qt reports the buttons held after the event: a press or double click includes its own
    // button, a release of the only button leaves none.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// What a drag from the file manager hands over: every path as a file URL.
std::unique_ptr<QMimeData> file_urls(const QStringList &urls)
{
    // The strings are parsed as URLs, not taken as paths, so percent escapes in a row are decoded
    // on the way to a local path.
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> list;
    for (const QString &url : urls)
        list.append(QUrl(url));
    mime->setUrls(list);
    return mime;
}

// The two answers are kept apart because a refused drop can follow an accepted entry, which is
// what files of the wrong name produce.
struct DropResult
{
    bool entered = false;
    bool dropped = false;
};

// Enters and drops as a real drag does: the application hands the drop only to
// the widget that accepted the entry.
DropResult drag_and_drop(QWidget *target, const QMimeData *mime)
{
    // Both events only point at `mime`, so the caller must keep it alive until this returns. The
    // entry has to be sent first, since the drop depends on its outcome.
    const QPoint pos(target->width() / 2, target->height() / 2);
    DropResult result;
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    result.entered = enter.isAccepted();
    QDropEvent drop(QPointF(pos), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    result.dropped = drop.isAccepted();
    return result;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// "_data". Every test builds its own labels, so no state passes from one row to the next. The
// column names and types must match the QFETCH calls.
class TestWidgetsLabels : public QObject
{
    Q_OBJECT

private slots:
    void construction_data();
    void construction();
    void class_name_reaches_style_sheet_selectors();

    void set_text_always_announces_data();
    void set_text_always_announces();
    void listener_sees_new_text();

    void press_of_any_button_clicks_data();
    void press_of_any_button_clicks();
    void double_click_clicks_twice_data();
    void double_click_clicks_twice();

    void drag_enter_data();
    void drag_enter();
    void drop_data();
    void drop();
    void drop_of_folder_named_like_image();
};

void TestWidgetsLabels::construction_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<bool>("word_wrap");
    QTest::addColumn<bool>("accepts_drops");
    QTest::newRow("FileDropLabel") << "FileDropLabel" << true << true;
    QTest::newRow("ClickableLabel") << "ClickableLabel" << false << false;
}

void TestWidgetsLabels::construction()
{
    QFETCH(QString, cls);
    QFETCH(bool, word_wrap);
    QFETCH(bool, accepts_drops);

    QWidget parent;
    const auto label = make_label(cls, &parent);
    QCOMPARE(label->parentWidget(), &parent);
    // The meta-object gives this name only if the class carries Q_OBJECT; without it the answer
    // would be that of the nearest base class that does.
    QCOMPARE(QString::fromLatin1(label->metaObject()->className()), cls);
    QCOMPARE(label->text(), QString());
    QCOMPARE(label->alignment(), Qt::AlignCenter);
    QCOMPARE(label->wordWrap(), word_wrap);
    QCOMPARE(label->acceptDrops(), accepts_drops);
    QVERIFY(make_label(cls)->parentWidget() == nullptr);
}

// The device column's query label is styled through the selector
// "ClickableLabel"; it only applies when the style engine sees that exact name.
void TestWidgetsLabels::class_name_reaches_style_sheet_selectors()
{
    ClickableLabel label;
    label.resize(40, 20);
    label.setStyleSheet(QStringLiteral("ClickableLabel { background-color: rgb(255, 0, 0); }"));
    // Grabbing renders the label without showing it. The sample point is taken from the picture's
    // own size, because on a scaled display the picture has more pixels than the label's 40 by 20.
    const QImage picture = label.grab().toImage();
    QCOMPARE(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(255, 0, 0));
}

void TestWidgetsLabels::set_text_always_announces_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("a new text, then another") << "/images/a.img" << "/images/b.img";
    QTest::newRow("the same text twice") << "/images/a.img" << "/images/a.img";
    QTest::newRow("an empty text") << "/images/a.img" << "";
    // A new label already holds an empty text, so here even the first call changes nothing and
    // must still be announced.
    QTest::newRow("empty on an empty label") << "" << "";
}

void TestWidgetsLabels::set_text_always_announces()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    FileDropLabel label;
    // The spy is attached before the first setText, so both calls count: two signals are expected
    // in every row, also where the text stays equal.
    QSignalSpy changed(&label, &FileDropLabel::textChanged);
    label.setText(first);
    label.setText(second);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).toString(), first);
    QCOMPARE(changed.at(1).at(0).toString(), second);
    QCOMPARE(label.text(), second);

    // Through the base class's slot by name, as a string-based connection or
    // an invocation would reach it, the announcement still comes.
    QVERIFY(QMetaObject::invokeMethod(&label, "setText", Q_ARG(QString, first)));
    // QLabel::setText is not virtual and announces nothing, so the count would stay at 2 if the
    // call by name ended there.
    QCOMPARE(changed.size(), 3);
}

void TestWidgetsLabels::listener_sees_new_text()
{
    FileDropLabel label;
    label.setText(QStringLiteral("old"));
    QString seen;
    // The listener reads the label instead of the signal's argument, which proves the order: if
    // the signal came before the text was stored, `seen` would be "old".
    connect(&label, &FileDropLabel::textChanged, &label, [&] { seen = label.text(); });
    label.setText(QStringLiteral("new"));
    QCOMPARE(seen, QStringLiteral("new"));
}

void TestWidgetsLabels::press_of_any_button_clicks_data()
{
    QTest::addColumn<QString>("cls");
    QTest::addColumn<Qt::MouseButton>("button");
    // Two classes times three buttons make six rows; addRow is used because it formats the class
    // name into each row's title.
    for (const char *cls : {"FileDropLabel", "ClickableLabel"}) {
        QTest::addRow("%s, left", cls) << cls << Qt::LeftButton;
        QTest::addRow("%s, right", cls) << cls << Qt::RightButton;
        QTest::addRow("%s, middle", cls) << cls << Qt::MiddleButton;
    }
}

void TestWidgetsLabels::press_of_any_button_clicks()
{
    QFETCH(QString, cls);
    QFETCH(Qt::MouseButton, button);

    PressRecorder parent;
    const auto label = make_label(cls, &parent);
    label->resize(100, 40);
    // The label is held as a QLabel, which has no such signal at compile time, so it is looked up
    // by name at run time.
    QSignalSpy clicked(label.get(), SIGNAL(clicked()));

    send_mouse(label.get(), QEvent::MouseButtonPress, button);
    QCOMPARE(clicked.size(), 1); // at the press already
    send_mouse(label.get(), QEvent::MouseButtonRelease, button);
    QCOMPARE(clicked.size(), 1); // and not again at the release
    QCOMPARE(parent.presses, 0); // the press ends at the label
}

void TestWidgetsLabels::double_click_clicks_twice_data()
{
    QTest::addColumn<QString>("cls");
    QTest::newRow("FileDropLabel") << "FileDropLabel";
    QTest::newRow("ClickableLabel") << "ClickableLabel";
}

void TestWidgetsLabels::double_click_clicks_twice()
{
    QFETCH(QString, cls);

    PressRecorder parent;
    const auto label = make_label(cls, &parent);
    label->resize(100, 40);
    QSignalSpy clicked(label.get(), SIGNAL(clicked()));

    // The sequence a window system delivers for a double click.
    send_mouse(label.get(), QEvent::MouseButtonPress, Qt::LeftButton);
    send_mouse(label.get(), QEvent::MouseButtonRelease, Qt::LeftButton);
    // The second press of a double click arrives as this event type, not as another press. It must
    // click too: one click from the first press and one from here make the two expected.
    send_mouse(label.get(), QEvent::MouseButtonDblClick, Qt::LeftButton);
    send_mouse(label.get(), QEvent::MouseButtonRelease, Qt::LeftButton);
    QCOMPARE(clicked.size(), 2);
    // This covers the double click as well: a widget's default double-click handler calls its
    // press handler, so one passed up to the parent would be counted.
    QCOMPARE(parent.presses, 0);
}

void TestWidgetsLabels::drag_enter_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("an image file") << "img" << true;
    QTest::newRow("a file of another name") << "txt" << true;
    QTest::newRow("a web address") << "web" << true;
    // The text is the same path as in the image row, but it comes as plain text and not as a URL,
    // so it is refused.
    QTest::newRow("plain text") << "text" << false;
    QTest::newRow("a picture") << "picture" << false;
}

// Entry only asks whether URLs come; the names are judged on the drop.
void TestWidgetsLabels::drag_enter()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);

    QMimeData mime;
    if (kind == QLatin1String("img"))
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/images/a.img"))});
    else if (kind == QLatin1String("txt"))
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/images/notes.txt"))});
    else if (kind == QLatin1String("web"))
        mime.setUrls({QUrl(QStringLiteral("https://example.org/a.img"))});
    else if (kind == QLatin1String("text"))
        mime.setText(QStringLiteral("/images/a.img"));
    else
        mime.setImageData(QImage(4, 4, QImage::Format_RGB32));

    FileDropLabel label;
    label.resize(160, 150);
    // The entry is sent by itself here, because the proposed action is checked too and
    // drag_and_drop does not return it. The point (80, 75) is the centre of the label.
    QDragEnterEvent enter(QPoint(80, 75), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&label, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
    if (accepted)
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
}

void TestWidgetsLabels::drop_data()
{
    // In each row `accepted` is true exactly when `announced` is not empty: one usable file is
    // enough to take the whole drop.
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("announced");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("one image file")
        << QStringList{"file:///images/a.img"} << QStringList{"/images/a.img"} << true;
    QTest::newRow("two image files, both applied in order")
        << QStringList{"file:///images/a.img", "file:///images/b.img"}
        << QStringList{"/images/a.img", "/images/b.img"} << true;
    QTest::newRow("an image file among others")
        << QStringList{"file:///images/notes.txt", "file:///images/a.img", "file:///images/a.bin"}
        << QStringList{"/images/a.img"} << true;
    QTest::newRow("another extension")
        << QStringList{"file:///images/a.bin"} << QStringList{} << false;
    // The extension is matched with its case, so neither "A.IMG" nor "b.Img" counts as an image.
    QTest::newRow("the extension in capitals")
        << QStringList{"file:///images/A.IMG", "file:///images/b.Img"} << QStringList{} << false;
    // The file is named "img" without a dot, so a match on the last three letters alone would
    // wrongly take it.
    QTest::newRow("no extension")
        << QStringList{"file:///images/img"} << QStringList{} << false;
    QTest::newRow("a web address names no local file")
        << QStringList{"https://example.org/a.img"} << QStringList{} << false;
    QTest::newRow("a web address beside a local image")
        << QStringList{"https://example.org/a.img", "file:///images/b.img"}
        << QStringList{"/images/b.img"} << true;
    // The escapes are the UTF-8 bytes of the two Chinese characters. The announced path must be
    // the decoded one, with the blank kept.
    QTest::newRow("a path with blanks and Chinese")
        << QStringList{"file:///images/%E5%9B%BA%E4%BB%B6 v1.img"}
        << QStringList{QString::fromUtf8("/images/固件 v1.img")} << true;
}

void TestWidgetsLabels::drop()
{
    QFETCH(QStringList, urls);
    QFETCH(QStringList, announced);
    QFETCH(bool, accepted);

    FileDropLabel label;
    label.resize(160, 150);
    // Set before the listener is connected, so it never appears in `seen`, and it shows later
    // whether a refused drop left the text alone.
    label.setText(QStringLiteral("before"));
    QStringList seen;
    connect(&label, &FileDropLabel::textChanged, &label, [&](const QString &text) {
        // Each path is in place when it is announced, before the next is looked at.
        QCOMPARE(label.text(), text);
        // A failed comparison above returns from the lambda only, so the path is then missing from
        // `seen` as well.
        seen.append(text);
    });

    const auto mime = file_urls(urls);
    const DropResult result = drag_and_drop(&label, mime.get());
    QVERIFY(result.entered); // every drag that carries URLs may enter
    QCOMPARE(result.dropped, accepted);
    QCOMPARE(seen, announced);
    // With a.img and b.img dropped together the label ends at b.img; with nothing announced it
    // still reads "before".
    QCOMPARE(label.text(), announced.isEmpty() ? QStringLiteral("before") : announced.last());
}

// Only the name is judged: a folder is handed on like a file, and the
// listener finds out what it is.
void TestWidgetsLabels::drop_of_folder_named_like_image()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString folder = base.filePath(QStringLiteral("set.img"));
    // The folder really exists, so a check for a regular file would refuse it, while the made-up
    // paths of the other drop rows show only that names are judged.
    QVERIFY(QDir().mkpath(folder));

    FileDropLabel label;
    label.resize(160, 150);
    QSignalSpy changed(&label, &FileDropLabel::textChanged);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(folder)});
    QVERIFY(drag_and_drop(&label, &mime).dropped);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(label.text(), folder);
}

// Labels are widgets and need a QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestWidgetsLabels)
#include "tst_widgets_labels.moc"
