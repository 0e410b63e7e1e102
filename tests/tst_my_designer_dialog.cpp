// A click on the image label opens a file dialog for ".img" files, in the
// shown image's folder or on the desktop; a confirmed choice goes into the
// label and is described. The dialog's exec() is answered by the test.

#include "designer_fixture.h"
#include "designer_reports.h"
#include "libs/path.h"

#include <QFileDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// What the dialog was like when it was shown, and the answer given.
struct DialogAnswer
{
    std::optional<QString> choose; // a file to pick; none: Cancel
    int shown = 0;
    QString directory;
    QStringList filters;
    QFileDialog::FileMode mode = QFileDialog::Directory;
    QFileDialog::AcceptMode accept = QFileDialog::AcceptSave;

    void install()
    {
        MyDesigner::exec_file_dialog = [this](QFileDialog &dialog) {
            ++shown;
            directory = dialog.directory().absolutePath();
            filters = dialog.nameFilters();
            mode = dialog.fileMode();
            accept = dialog.acceptMode();
            if (!choose)
                return int(QDialog::Rejected);
            dialog.selectFile(*choose);
            return int(QDialog::Accepted);
        };
    }
};

QString desktop()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath();
}


} // namespace

class TestMyDesignerDialog : public QObject
{
    Q_OBJECT

    QTemporaryDir home;

private slots:
    // A home of the test's own, with a desktop folder, so that the dialog
    // can open there.
    void initTestCase()
    {
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        QVERIFY(QDir().mkpath(home.filePath("Desktop")));
        QCOMPARE(desktop(), home.filePath("Desktop"));
    }

    void dialog_asks_for_images_only()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();
        DialogAnswer answer;
        answer.install();
        QTest::mouseClick(window.label_img_path, Qt::LeftButton);
        QCOMPARE(answer.shown, 1);
        QCOMPARE(answer.filters, QStringList{"Image Files (*.img)"});
        QCOMPARE(answer.mode, QFileDialog::AnyFile);
        QCOMPARE(answer.accept, QFileDialog::AcceptOpen);
    }

    void start_folder_data()
    {
        QTest::addColumn<QString>("label"); // "@" stands for the base folder
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("posix");
        QTest::newRow("the hint text") << "拖动文件到这 或者 点击添加文件" << "<desktop>" << "<desktop>";
        QTest::newRow("an image whose folder exists") << "@/images/demo.img" << "@/images" << "@/images";
        QTest::newRow("the file gone, its folder there") << "@/images/gone.img" << "@/images" << "@/images";
        QTest::newRow("the folder gone") << "@/nowhere/demo.img" << "<desktop>" << "<desktop>";
        // Off Windows the backslashes belong to the file's name, which lies
        // in the base folder's parent.
        QTest::newRow("backslashes separate on Windows") << "@\\images\\demo.img" << "@/images" << "@/..";
        QTest::newRow("trailing separators dropped") << "@/images//demo.img" << "@/images" << "@/images";
    }
    void start_folder()
    {
        QFETCH(QString, label);
        QFETCH(QString, windows);
        QFETCH(QString, posix);
        QString folder = native_path_rules == PathRules::windows ? windows : posix;
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        QVERIFY(QDir().mkpath(fixture.file_path("images")));
        MyDesigner &window = fixture.open();
        window.label_img_path->setText(label.replace("@", fixture.sim.base_folder()));
        DialogAnswer answer;
        answer.install();
        QTest::mouseClick(window.label_img_path, Qt::LeftButton);
        QCOMPARE(answer.shown, 1);
        const QString expected =
            folder == "<desktop>" ? desktop() : QDir(folder.replace("@", fixture.sim.base_folder())).absolutePath();
        QCOMPARE(answer.directory, expected);
    }

    void cancel_changes_nothing()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();
        DialogAnswer answer;
        answer.install();
        QTest::mouseClick(window.label_img_path, Qt::LeftButton);
        QCOMPARE(answer.shown, 1);
        QCOMPARE(window.label_img_path->text(), QString("拖动文件到这 或者 点击添加文件"));
        QCOMPARE(fixture.sim.runs_of("-i"), 0);
    }

    void chosen_file_is_described_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("describes");
        QTest::newRow("an image") << "demo.img" << true;
        QTest::newRow("a typed name of no file") << "typed.img" << false;
    }
    // Whatever the dialog gives goes into the label, and is described at
    // once; choosing the shown file again describes it again.
    void chosen_file_is_described()
    {
        QFETCH(QString, name);
        QFETCH(bool, describes);
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        const QString image = fixture.file_path("demo.img");
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        fixture.sim.on({"-i", image}, SimReply().out(three_partitions()));
        MyDesigner &window = fixture.open();
        DialogAnswer answer;
        answer.choose = fixture.file_path(name);
        answer.install();

        QTest::mouseClick(window.label_img_path, Qt::LeftButton);
        QCOMPARE(window.label_img_path->text(), fixture.file_path(name));
        QCOMPARE(fixture.sim.runs_of("-i"), 1);
        QCOMPARE(window.table_img_partition->item(1, 0)->text(), QString(describes ? "boot" : "SQL"));
        QCOMPARE(window.label_img_soc->text(), QString(describes ? "chipA" : "-"));
        QCOMPARE(window.label_img_path->palette().color(QPalette::WindowText),
                 QColor(describes ? "#1E2022" : "red"));

        QTest::mouseClick(window.label_img_path, Qt::LeftButton);
        QCOMPARE(answer.directory, fixture.sim.base_folder());
        QCOMPARE(fixture.sim.runs_of("-i"), 2);
    }

    // Every press opens it, whatever the button; a disabled label (during a
    // burn) takes none.
    void presses_that_open_the_dialog()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();
        DialogAnswer answer;
        answer.install();
        QTest::mouseClick(window.label_img_path, Qt::RightButton);
        QTest::mouseClick(window.label_img_path, Qt::MiddleButton);
        QCOMPARE(answer.shown, 2);
        window.label_img_path->setEnabled(false);
        QTest::mouseClick(window.label_img_path, Qt::LeftButton);
        QCOMPARE(answer.shown, 2);
    }
};

QTEST_MAIN(TestMyDesignerDialog)
#include "tst_my_designer_dialog.moc"
