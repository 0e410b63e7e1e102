// The main window form as built by setupUi: every member with its class,
// parent, place in the layouts, sizes, font, style sheet and text, then the
// settings of each kind of widget, the table's items, and how the window
// behaves when it is resized.

#include "ui_mainwindows.h"

#include <QtTest>

#include <QHeaderView>

#include <memory>
#include <optional>

namespace {

// Stretch factors are left out because member() expects them to be 0 wherever a policy is given.
struct Policy
{
    QSizePolicy::Policy horizontal;
    QSizePolicy::Policy vertical;
};

// What a shared font of the form sets; everything it leaves out is inherited.
struct FontSpec
{
    bool family = false;        // the one family "等线"
    int point_size = 0;         // 0: not set
    bool bold = false;          // weight set to bold; otherwise not set
    bool strike_out_off = false; // strike-out explicitly off
};

// The tests expect this to be the sole entry of the font's family list, with no fallback family
// beside it.
const QString kFamily = QString::fromUtf8("等线");
// Qt's own upper bound for a widget's width or height, 2^24 - 1, which amounts to no limit. A
// maximum of {10, kMax} therefore limits the width alone.
constexpr int kMax = 16777215;

// The four pairs differ in which side is held: this one fixes the width, kPolicy1 the height,
// kPolicy2 both. With kPolicy3 the width may grow but not fall below the size hint.
const Policy kPolicy{QSizePolicy::Fixed, QSizePolicy::Preferred};
const Policy kPolicy1{QSizePolicy::Preferred, QSizePolicy::Fixed};
const Policy kPolicy2{QSizePolicy::Fixed, QSizePolicy::Fixed};
const Policy kPolicy3{QSizePolicy::Minimum, QSizePolicy::Preferred};

// The values stand in field order: family, point size, bold, strike-out off. {false, 10, true} is
// thus a bold 10-point font in the inherited family.
const FontSpec kFont{true, 12, true};
const FontSpec kFont1{true, 10, true};
const FontSpec kFont2{false, 10, true};
const FontSpec kFont3{true, 10, false};
// Sets the family alone; the 0 leaves the point size to the parent's font.
const FontSpec kFont4{true, 0, false};
const FontSpec kFont5{true, 0, true};
// Looks like kFont3 on screen but differs in the resolve mask: strike-out is set, to off, rather
// than left out. member() tells the two apart.
const FontSpec kFont6{true, 10, false, true};
const FontSpec kFont7{true, 11, true};

// The style sheets are compared with the form's as plain text. Blanks, newlines, tabs, a closing
// semicolon and the comments inside them all count, so a change in the form that has no visible
// effect still needs the same change here.
const char kStripStyle[] = "background-color: #1E2022;";
const char kTitleStyle[] = "background-color: #52616B;\npadding-left:10px;\ncolor: rgb(240, 245, 249);";
const char kSubTitleStyle[] = "background-color: #C9D6DF;\npadding-left:10px;\ncolor: #52616B;";
const char kImageCaptionStyle[] = "color: #1E2022";
const char kDeviceCaptionStyle[] = "color: rgb(33, 53, 85);";
const char kImagePathStyle[] = "background-color: transparent;\nborder: 2px dashed #000000;\n"
                               "border-radius: 5px; /* 圆角半径为2像素 */\npadding: 5px;";
const char kTableStyle[] = "border: transparent; /* 浅灰色边框 */\nbackground-color: transparent; /* 透明背景 */\n";
// The rules name their classes, so the item and selection rules reach the popup list without
// touching other widgets.
const char kComboStyle[] =
    "QComboBox {\n    border: 1px solid #52616B; /* 红色边框，宽度为1像素 */\n"
    "    border-radius: 3px; /* 圆角半径为5像素 */\n    background-color: #F0F5F9; /* 黄色背景 */\n"
    "    selection-background-color: #FFFF00; /* 选中项的背景颜色 */\n}\n"
    "QComboBox QAbstractItemView::item {\n    height: 25px;\n}\n"
    "QComboBox::item:checked,\nQComboBox::item:selected {\n"
    "    color: #FF0000; /* 设置选中项的字体颜色为白色 */\n}";
// The selectors match by class name, hover and pressed states included, so this sheet works only
// on a ClickableLabel.
const char kQueryStyle[] =
    "ClickableLabel {\n    background-color: transparent;\n    border: 2px dashed #000000;\n"
    "    border-radius: 5px; /* 圆角半径为5像素 */\n    padding: 2px;\n}\n\n"
    "ClickableLabel:hover {\n    background-color: silver;\n}\n\n"
    "ClickableLabel:pressed {\n    background-color: darkgray;\n}";
// Has no selector, unlike kQueryStyle, and hence no hover or pressed look: the status label has
// the same class but does not change under the mouse.
const char kStatusStyle[] = "background-color: transparent;\nborder: 2px dashed #000000;\n"
                            "border-radius: 5px; /* 圆角半径为5像素 */\npadding: 2px;\n\n";
const char kButtonStyle[] =
    "QPushButton {\n    background-color: #C9D6DF; /* 透明背景 */\n    border: 2px solid #4F709C; /* 黑色边框 */\n"
    "    border-radius: 5px; /* 圆角半径为2像素 */\n\tcolor: #52616B;\n}\n"
    "QPushButton:hover {\n\tbackground-color: #52616B;\n\tcolor:#C9D6DF;\n}\n"
    "QPushButton:pressed{\n\tbackground-color: #1E2022;\n\tcolor: #C9D6DF;\n}";

// One member of the form. Members stand in the order setupUi creates them.
// An unset size, policy or font means the class default stays; a null style
// means no style sheet; a null text means the member has no text (a layout).
struct Member
{
    // Both the object name that setupUi gives and the name of the test row. The strings are
    // literals, so a Member can be copied into test data without any ownership to track.
    const char *name = nullptr;
    // Compared with the meta-object's class name, so it must be the exact class: "QLabel" would
    // not do for a FileDropLabel.
    const char *cls = nullptr;
    // Null for centralwidget alone, which lies in the window and not in a layout.
    const char *in = nullptr; // enclosing layout, or the widget a layout is installed on
    // Follows the order in which items were added, which in a grid says nothing about the cell:
    // label_3 is item 1 of gridLayout but stands at row 1, column 0.
    int index = -1;           // item number in that layout
    int row = -1;             // grid cell, when the layout is a grid
    int column = -1;
    std::optional<Policy> policy = std::nullopt;
    // The default QSize() is -1 by -1 and so invalid, which marks "not set". {0, 30} is valid and
    // sets a minimum height with no minimum width.
    QSize min = QSize();
    QSize max = QSize();
    std::optional<FontSpec> font = std::nullopt;
    const char *style = nullptr;
    // An empty text is still compared, as for label_25; only null skips the check.
    const char *text = nullptr; // combo boxes: the item texts joined by "|"
    int left_margin = -1;       // layouts: the one contents margin set
    // One factor per item in item order: "2,0,1" gives the first item two parts of the spare
    // width, the third one part and the second none.
    const char *stretch = nullptr; // box layouts: the stretch factors set
};

// The order is itself tested: creation_order_gives_children_and_focus_order() reads the expected
// children and focus chain from it. A new member has to go in at its place in the creation order,
// and a QObject also into member_objects(). The designated initializers must follow the order of
// the fields in Member.
const Member kMembers[] = {
    {.name = "centralwidget", .cls = "QWidget", .style = "background-color: #F0F5F9;"},
    {.name = "horizontalLayout_2", .cls = "QHBoxLayout", .in = "centralwidget"},
    // left column
    {.name = "verticalLayout_4", .cls = "QVBoxLayout", .in = "horizontalLayout_2", .index = 0},
    {.name = "horizontalLayout", .cls = "QHBoxLayout", .in = "verticalLayout_4", .index = 0},
    {.name = "label_25", .cls = "QLabel", .in = "horizontalLayout", .index = 0, .policy = kPolicy,
     .min = {10, 0}, .style = kStripStyle, .text = ""},
    {.name = "label_24", .cls = "QLabel", .in = "horizontalLayout", .index = 1, .policy = kPolicy1,
     .min = {0, 30}, .font = kFont, .style = kTitleStyle, .text = "文件信息"},
    {.name = "label_img_path", .cls = "FileDropLabel", .in = "verticalLayout_4", .index = 1,
     .min = {160, 150}, .max = {kMax, kMax}, .font = kFont1, .style = kImagePathStyle,
     .text = "拖动文件到这 或者 点击添加文件"},
    {.name = "gridLayout", .cls = "QGridLayout", .in = "verticalLayout_4", .index = 2, .left_margin = 15},
    {.name = "label_img_soc", .cls = "QLabel", .in = "gridLayout", .index = 0, .row = 0, .column = 1,
     .font = kFont1, .text = "-"},
    {.name = "label_3", .cls = "QLabel", .in = "gridLayout", .index = 1, .row = 1, .column = 0,
     .policy = kPolicy1, .min = {0, 23}, .font = kFont1, .style = kImageCaptionStyle, .text = "板级型号"},
    {.name = "label", .cls = "QLabel", .in = "gridLayout", .index = 2, .row = 0, .column = 0,
     .policy = kPolicy1, .min = {0, 23}, .font = kFont1, .style = kImageCaptionStyle, .text = "SOC型号"},
    {.name = "label_img_version", .cls = "QLabel", .in = "gridLayout", .index = 3, .row = 2, .column = 1,
     .font = kFont1, .text = "-"},
    {.name = "label_img_board", .cls = "QLabel", .in = "gridLayout", .index = 4, .row = 1, .column = 1,
     .font = kFont1, .text = "-"},
    {.name = "label_5", .cls = "QLabel", .in = "gridLayout", .index = 5, .row = 2, .column = 0,
     .policy = kPolicy1, .min = {0, 23}, .font = kFont1, .style = kImageCaptionStyle, .text = "版本号"},
    {.name = "label_7", .cls = "QLabel", .in = "gridLayout", .index = 6, .row = 3, .column = 0,
     .policy = kPolicy1, .min = {0, 23}, .font = kFont1, .style = kImageCaptionStyle, .text = "存储介质"},
    {.name = "label_img_flash", .cls = "QLabel", .in = "gridLayout", .index = 7, .row = 3, .column = 1,
     .font = kFont1, .text = "-"},
    {.name = "horizontalLayout_6", .cls = "QHBoxLayout", .in = "verticalLayout_4", .index = 3},
    {.name = "label_22", .cls = "QLabel", .in = "horizontalLayout_6", .index = 0, .policy = kPolicy,
     .min = {10, 0}, .max = {10, kMax}, .font = kFont2, .style = kSubTitleStyle, .text = ""},
    {.name = "verticalLayout_3", .cls = "QVBoxLayout", .in = "horizontalLayout_6", .index = 1},
    {.name = "label_21", .cls = "QLabel", .in = "verticalLayout_3", .index = 0, .policy = kPolicy1,
     .min = {0, 25}, .font = kFont2, .style = kSubTitleStyle, .text = "文件分区"},
    {.name = "table_img_partition", .cls = "QTableWidget", .in = "verticalLayout_3", .index = 1,
     .min = {0, 150}, .font = kFont3, .style = kTableStyle},
    // right column: device section
    {.name = "verticalLayout_5", .cls = "QVBoxLayout", .in = "horizontalLayout_2", .index = 1},
    {.name = "horizontalLayout_3", .cls = "QHBoxLayout", .in = "verticalLayout_5", .index = 0},
    {.name = "label_28", .cls = "QLabel", .in = "horizontalLayout_3", .index = 0, .policy = kPolicy2,
     .min = {10, 30}, .max = {kMax, 30}, .style = kStripStyle, .text = ""},
    {.name = "label_29", .cls = "QLabel", .in = "horizontalLayout_3", .index = 1, .policy = kPolicy1,
     .min = {0, 30}, .max = {kMax, 30}, .font = kFont, .style = kTitleStyle, .text = "设备信息"},
    {.name = "horizontalLayout_7", .cls = "QHBoxLayout", .in = "verticalLayout_5", .index = 1,
     .stretch = "2,0,1"},
    {.name = "gridLayout_3", .cls = "QGridLayout", .in = "horizontalLayout_7", .index = 0, .left_margin = 5},
    {.name = "comboBox_device_list", .cls = "QComboBox", .in = "gridLayout_3", .index = 0, .row = 2,
     .column = 1, .min = {90, 25}, .font = kFont4, .style = kComboStyle, .text = "2:1-2"},
    {.name = "comboBox_method_list", .cls = "UartComboBox", .in = "gridLayout_3", .index = 1, .row = 0,
     .column = 1, .min = {90, 25}, .font = kFont4, .style = kComboStyle, .text = "USB"},
    {.name = "label_10", .cls = "QLabel", .in = "gridLayout_3", .index = 2, .row = 0, .column = 0,
     .policy = kPolicy1, .min = {0, 25}, .font = kFont1, .style = kDeviceCaptionStyle, .text = "连接方式"},
    {.name = "label_select_device_name", .cls = "QLabel", .in = "gridLayout_3", .index = 3, .row = 2,
     .column = 0, .policy = kPolicy1, .min = {0, 25}, .font = kFont1, .style = kDeviceCaptionStyle,
     .text = "选择设备"},
    {.name = "label_baud_name", .cls = "QLabel", .in = "gridLayout_3", .index = 4, .row = 1, .column = 0,
     .policy = kPolicy1, .min = {0, 25}, .font = kFont1, .style = kDeviceCaptionStyle, .text = "波特率"},
    {.name = "comboBox_baud_list", .cls = "QComboBox", .in = "gridLayout_3", .index = 5, .row = 1,
     .column = 1, .min = {90, 25}, .font = kFont4, .style = kComboStyle, .text = "2000000|921600|115200"},
    {.name = "label_uart_device_update", .cls = "ClickableLabel", .in = "horizontalLayout_7", .index = 1,
     .min = {110, 0}, .font = kFont5, .style = kQueryStyle, .text = "点击查询设备"},
    {.name = "label_device_status", .cls = "ClickableLabel", .in = "horizontalLayout_7", .index = 2,
     .min = {110, 0}, .font = kFont5, .style = kStatusStyle, .text = "设备未连接"},
    {.name = "gridLayout_2", .cls = "QGridLayout", .in = "verticalLayout_5", .index = 2, .left_margin = 5},
    {.name = "label_11", .cls = "QLabel", .in = "gridLayout_2", .index = 0, .row = 0, .column = 0,
     .policy = kPolicy1, .min = {0, 25}, .font = kFont1, .style = kDeviceCaptionStyle, .text = "启动阶段"},
    {.name = "label_16", .cls = "QLabel", .in = "gridLayout_2", .index = 1, .row = 2, .column = 0,
     .policy = kPolicy1, .min = {0, 25}, .font = kFont1, .style = kDeviceCaptionStyle, .text = "BOOT加密"},
    {.name = "label_66", .cls = "QLabel", .in = "gridLayout_2", .index = 2, .row = 1, .column = 0,
     .policy = kPolicy1, .min = {0, 25}, .font = kFont1, .style = kDeviceCaptionStyle, .text = "安全启动"},
    {.name = "label_device_boot", .cls = "QLabel", .in = "gridLayout_2", .index = 3, .row = 0, .column = 1,
     .font = kFont1, .text = "-"},
    {.name = "label_device_antirollback", .cls = "QLabel", .in = "gridLayout_2", .index = 4, .row = 3,
     .column = 1, .font = kFont1, .text = "-"},
    {.name = "label_device_boot_secure", .cls = "QLabel", .in = "gridLayout_2", .index = 5, .row = 1,
     .column = 1, .font = kFont1, .text = "-"},
    {.name = "label_18", .cls = "QLabel", .in = "gridLayout_2", .index = 6, .row = 3, .column = 0,
     .policy = kPolicy1, .min = {0, 25}, .font = kFont1, .style = kDeviceCaptionStyle, .text = "防回滚"},
    {.name = "label_device_boot_encryption", .cls = "QLabel", .in = "gridLayout_2", .index = 7, .row = 2,
     .column = 1, .font = kFont1, .text = "-"},
    // right column: burn settings
    {.name = "verticalSpacer", .cls = "QSpacerItem", .in = "verticalLayout_5", .index = 3},
    {.name = "horizontalLayout_5", .cls = "QHBoxLayout", .in = "verticalLayout_5", .index = 4},
    {.name = "label_32", .cls = "QLabel", .in = "horizontalLayout_5", .index = 0, .policy = kPolicy2,
     .min = {10, 30}, .max = {kMax, 30}, .style = kStripStyle, .text = ""},
    {.name = "label_33", .cls = "QLabel", .in = "horizontalLayout_5", .index = 1, .policy = kPolicy1,
     .min = {0, 30}, .max = {kMax, 30}, .font = kFont, .style = kTitleStyle, .text = "烧录设置"},
    {.name = "verticalLayout", .cls = "QVBoxLayout", .in = "verticalLayout_5", .index = 5, .left_margin = 5},
    {.name = "checkBox_burn_autodownload", .cls = "QCheckBox", .in = "verticalLayout", .index = 0,
     .font = kFont6, .text = "设备进boot时自动下载"},
    {.name = "checkBox_burn_rebooot", .cls = "QCheckBox", .in = "verticalLayout", .index = 1,
     .font = kFont3, .text = "烧写成功后重启设备"},
    {.name = "pushButton_burn_download", .cls = "QPushButton", .in = "verticalLayout_5", .index = 6,
     .policy = kPolicy3, .min = {290, 120}, .font = kFont7, .style = kButtonStyle, .text = "Download/烧录"},
};

// The members that are Qt objects, reached through the form as the main
// window's controller reaches them.
QHash<QString, QObject *> member_objects(const Ui_TovrimexBurn &ui)
{
    QHash<QString, QObject *> objects;
    // verticalSpacer is missing here because a QSpacerItem is no QObject; the tests treat it by
    // itself.
    const QList<QObject *> list = {
        ui.centralwidget, ui.horizontalLayout_2, ui.verticalLayout_4, ui.horizontalLayout, ui.label_25,
        ui.label_24, ui.label_img_path, ui.gridLayout, ui.label_img_soc, ui.label_3, ui.label,
        ui.label_img_version, ui.label_img_board, ui.label_5, ui.label_7, ui.label_img_flash,
        ui.horizontalLayout_6, ui.label_22, ui.verticalLayout_3, ui.label_21, ui.table_img_partition,
        ui.verticalLayout_5, ui.horizontalLayout_3, ui.label_28, ui.label_29, ui.horizontalLayout_7,
        ui.gridLayout_3, ui.comboBox_device_list, ui.comboBox_method_list, ui.label_10,
        ui.label_select_device_name, ui.label_baud_name, ui.comboBox_baud_list, ui.label_uart_device_update,
        ui.label_device_status, ui.gridLayout_2, ui.label_11, ui.label_16, ui.label_66, ui.label_device_boot,
        ui.label_device_antirollback, ui.label_device_boot_secure, ui.label_18,
        ui.label_device_boot_encryption, ui.horizontalLayout_5, ui.label_32, ui.label_33, ui.verticalLayout,
        ui.checkBox_burn_autodownload, ui.checkBox_burn_rebooot, ui.pushButton_burn_download};
    // A null member, or one without a name, lands under the empty key, and equal names overwrite
    // each other. Either way a lookup or the count in members_are_found_by_name() goes wrong and
    // shows it.
    for (QObject *object : list)
        objects.insert(object ? object->objectName() : QString(), object);
    return objects;
}

// A new widget of a class the form uses, to compare the settings the form
// leaves alone.
std::unique_ptr<QWidget> fresh(const QString &cls)
{
    // The names are matched exactly. A class without a branch ends at the plain QWidget below,
    // whose defaults may differ, so a new widget class in the form needs a branch here too.
    if (cls == QLatin1String("QLabel"))
        return std::make_unique<QLabel>();
    if (cls == QLatin1String("FileDropLabel"))
        return std::make_unique<FileDropLabel>();
    if (cls == QLatin1String("ClickableLabel"))
        return std::make_unique<ClickableLabel>();
    if (cls == QLatin1String("QComboBox"))
        return std::make_unique<QComboBox>();
    if (cls == QLatin1String("UartComboBox"))
        return std::make_unique<UartComboBox>();
    if (cls == QLatin1String("QCheckBox"))
        return std::make_unique<QCheckBox>();
    if (cls == QLatin1String("QPushButton"))
        return std::make_unique<QPushButton>();
    if (cls == QLatin1String("QTableWidget"))
        return std::make_unique<QTableWidget>();
    return std::make_unique<QWidget>();
}

// The casts accept subclasses, so FileDropLabel and ClickableLabel are read as labels and
// UartComboBox as a combo box. A widget of another kind gives an empty string.
QString shown_text(QObject *object)
{
    if (auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    if (auto *combo = qobject_cast<QComboBox *>(object)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items.append(combo->itemText(i));
        // Joined in item order, so the baud rates come out as "2000000|921600|115200", the form
        // used in kMembers.
        return items.join(QLatin1Char('|'));
    }
    return QString();
}

// Builds the form on a new window, as the main window's constructor does.
struct Form
{
    // The window owns the widgets, while ui merely points at them; those pointers are good for as
    // long as this object lives.
    QMainWindow window;
    Ui_TovrimexBurn ui;
    Form() { ui.setupUi(&window); }
};

} // namespace

// Lets a Member travel through a QVariant, which addColumn and QFETCH need. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Member)

class TestFormLayout : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus "_data": the data slot fills the
    // table, then the test runs once for every row.
    void member_data();
    void member();
    void members_are_found_by_name();
    void layouts_hold_exactly_their_items();
    void creation_order_gives_children_and_focus_order();

    void window_settings();
    void window_name_data();
    void window_name();
    void form_object_alone_builds_nothing();

    void label_settings();
    void combo_box_settings();
    void check_box_and_button_settings();
    void table_settings();
    void table_item_data();
    void table_item();

    void sizes_hold_at_any_window_size();
};

void TestFormLayout::member_data()
{
    QTest::addColumn<Member>("m");
    // The member's name becomes the row's name, so a failure names the widget and one member can
    // be run alone.
    for (const Member &m : kMembers)
        QTest::newRow(m.name) << m;
}

// Checks one entry of kMembers against a newly built form. The spacer and the layouts return early
// from their own branches; what gets past them is a widget, whose settings are then compared with
// the entry or, where the entry is silent, with a new widget of the same class.
void TestFormLayout::member()
{
    QFETCH(Member, m);
    Form form;
    const Ui_TovrimexBurn &ui = form.ui;
    const QHash<QString, QObject *> objects = member_objects(ui);
    const QString name = QString::fromLatin1(m.name);

    // A misspelled container name gives null here and fails in the check below instead of being
    // dereferenced later.
    QObject *container = m.in ? objects.value(QString::fromLatin1(m.in)) : nullptr;
    if (m.in)
        QVERIFY(container);

    // Has to come before the lookup by name, which cannot find the spacer: it has neither an
    // object name nor a meta-object.
    if (name == QLatin1String("verticalSpacer")) {
        QVERIFY(ui.verticalSpacer);
        auto *column = qobject_cast<QBoxLayout *>(container);
        QCOMPARE(column->itemAt(m.index)->spacerItem(), ui.verticalSpacer);
        QCOMPARE(ui.verticalSpacer->sizeHint(), QSize(20, 20));
        QCOMPARE(ui.verticalSpacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        // Expanding in height is what makes the spacer take the spare height;
        // sizes_hold_at_any_window_size() measures the effect.
        QCOMPARE(ui.verticalSpacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        return;
    }

    QObject *object = objects.value(name);
    QVERIFY2(object, m.name);
    // Compares the class name itself, since qobject_cast would also accept a subclass.
    QCOMPARE(QString::fromLatin1(object->metaObject()->className()), QString::fromLatin1(m.cls));

    // Parent and place.
    if (auto *layout = qobject_cast<QLayout *>(object)) {
        // A nested layout is a child of the layout around it, while an outermost one is a child of
        // its widget, so the parent is the container in both cases.
        QCOMPARE(layout->parent(), container);
        // True for horizontalLayout_2 alone, which is installed on centralwidget; the other twelve
        // layouts are items of an outer layout.
        if (auto *widget = qobject_cast<QWidget *>(container)) {
            QCOMPARE(widget->layout(), layout);
        } else {
            auto *outer = qobject_cast<QLayout *>(container);
            QCOMPARE(outer->itemAt(m.index)->layout(), layout);
        }
    } else {
        auto *widget = qobject_cast<QWidget *>(object);
        // centralwidget has no container, so it must be caught before the branch that dereferences
        // one.
        if (widget == ui.centralwidget) {
            QCOMPARE(widget->parentWidget(), &form.window);
            QCOMPARE(form.window.centralWidget(), widget);
        } else {
            // Layouts place widgets but never become their parents: however deep a widget is
            // nested, its parent is centralwidget.
            QCOMPARE(widget->parentWidget(), ui.centralwidget);
            auto *outer = qobject_cast<QLayout *>(container);
            QCOMPARE(outer->itemAt(m.index)->widget(), widget);
        }
    }
    // Skipped for a null container too, as the cast of null gives null.
    if (auto *grid = qobject_cast<QGridLayout *>(container)) {
        // Start values that no real cell has, so an index the grid does not know cannot pass by
        // chance.
        int row = -1, column = -1, row_span = 0, column_span = 0;
        grid->getItemPosition(m.index, &row, &column, &row_span, &column_span);
        QCOMPARE(row, m.row);
        QCOMPARE(column, m.column);
        QCOMPARE(row_span, 1);
        QCOMPARE(column_span, 1);
    }

    if (auto *layout = qobject_cast<QLayout *>(object)) {
        // Only the margins and stretch factors given are set: the rest keeps
        // what a layout in the same place has by default.
        QWidget window;
        // Default margins depend on where a layout sits. One on a widget takes them from the
        // style, which may treat a window and a child widget differently, and a nested one has
        // none; so the same arrangement is built here for comparison.
        auto *host = new QWidget(&window); // a child widget, as centralwidget is
        auto *top = new QHBoxLayout(host);
        auto *nested = new QHBoxLayout;
        auto *nested_grid = new QGridLayout;
        top->addLayout(nested);
        top->addLayout(nested_grid);
        // The nested box also serves as the reference for grids, because the margins of a nested
        // layout do not depend on its kind. Spacing does, so grids compare that with nested_grid.
        const QLayout *reference = layout == ui.horizontalLayout_2 ? static_cast<QLayout *>(top) : nested;
        QMargins expected = reference->contentsMargins();
        // Only the left side is replaced: gridLayout, with 15, is expected to have the margins 15,
        // 0, 0, 0.
        if (m.left_margin >= 0)
            expected.setLeft(m.left_margin);
        QCOMPARE(layout->contentsMargins(), expected);
        if (auto *grid = qobject_cast<QGridLayout *>(layout)) {
            QCOMPARE(grid->horizontalSpacing(), nested_grid->horizontalSpacing());
            QCOMPARE(grid->verticalSpacing(), nested_grid->verticalSpacing());
            // Factors of 0 throughout mean that the form sets no stretch on the grid's rows or
            // columns.
            for (int i = 0; i < grid->rowCount(); ++i)
                QCOMPARE(grid->rowStretch(i), 0);
            for (int i = 0; i < grid->columnCount(); ++i)
                QCOMPARE(grid->columnStretch(i), 0);
        } else {
            auto *box = qobject_cast<QBoxLayout *>(layout);
            QCOMPARE(box->spacing(), reference->spacing());
            QStringList stretches;
            for (int i = 0; i < box->count(); ++i)
                stretches.append(QString::number(box->stretch(i)));
            // With no factors listed, the joined digits may hold nothing but zeros: two items give
            // "00", and a factor of 2 would show up as a digit from 1 to 9.
            if (m.stretch)
                QCOMPARE(stretches.join(QLatin1Char(',')), QString::fromLatin1(m.stretch));
            else
                QVERIFY2(!stretches.join(QString()).contains(QRegularExpression(QStringLiteral("[1-9]"))),
                         qPrintable(stretches.join(QLatin1Char(','))));
        }
        return;
    }

    // Widget settings; what the form does not set stays as on a new widget.
    auto *widget = qobject_cast<QWidget *>(object);
    // Gives the expected value for whatever the entry leaves unset, so the test does not hard-code
    // defaults that depend on Qt or the style.
    const auto plain = fresh(QString::fromLatin1(m.cls));
    const QSizePolicy policy = widget->sizePolicy();
    if (m.policy) {
        QCOMPARE(policy.horizontalPolicy(), m.policy->horizontal);
        QCOMPARE(policy.verticalPolicy(), m.policy->vertical);
        // A policy from the form is set as a whole, so its stretch factors are checked along with
        // the two directions.
        QCOMPARE(policy.horizontalStretch(), 0);
        QCOMPARE(policy.verticalStretch(), 0);
        // The flag should survive the change of policy, so it is compared with a new widget's and
        // not with a fixed value.
        QCOMPARE(policy.hasHeightForWidth(), plain->sizePolicy().hasHeightForWidth());
    } else {
        // QLabel itself turns height-for-width on once it wraps a text.
        QSizePolicy left_alone = policy;
        // Cleared on a copy so that the remaining parts of the policy can be compared in one go;
        // label_img_path, which wraps its text, would differ otherwise.
        left_alone.setHeightForWidth(false);
        QCOMPARE(left_alone, plain->sizePolicy());
    }
    // isValid() needs both sides to be at least 0, so {10, 0} counts as given and the unset -1 by
    // -1 falls back to the new widget's size.
    QCOMPARE(widget->minimumSize(), m.min.isValid() ? m.min : plain->minimumSize());
    QCOMPARE(widget->maximumSize(), m.max.isValid() ? m.max : plain->maximumSize());

    const QFont font = widget->font();
    const QFont inherited = ui.centralwidget->font();
    if (!m.font) {
        // Qt sets this attribute when a widget is given a font of its own. Comparing the fonts
        // would not do, since an inherited one can look the same.
        QVERIFY(!widget->testAttribute(Qt::WA_SetFont));
    } else {
        QVERIFY(widget->testAttribute(Qt::WA_SetFont));
        // The font carries exactly the settings listed, nothing more.
        uint expected = 0;
        // The resolve mask records which properties were set explicitly. kFont gives family, size
        // and weight, kFont4 the family alone, and kFont6 family, size and strike-out. A property
        // set by mistake to the inherited value still shows up here.
        if (m.font->family)
            expected |= QFont::FamiliesResolved;
        if (m.font->point_size)
            expected |= QFont::SizeResolved;
        if (m.font->bold)
            expected |= QFont::WeightResolved;
        if (m.font->strike_out_off)
            expected |= QFont::StrikeOutResolved;
        QCOMPARE(font.resolveMask(), expected);
        // What the widget's font leaves open comes from its parent, so centralwidget's font
        // supplies the expected family and point size.
        QCOMPARE(font.families(), m.font->family ? QStringList{kFamily} : inherited.families());
        QCOMPARE(font.pointSize(), m.font->point_size ? m.font->point_size : inherited.pointSize());
        QCOMPARE(font.bold(), m.font->bold);
        QCOMPARE(font.strikeOut(), false);
    }

    // styleSheet() returns just the widget's own text, so an entry without a style expects an
    // empty string although the sheets of the window and centralwidget still affect the widget.
    QCOMPARE(widget->styleSheet(), m.style ? QString::fromUtf8(m.style) : QString());
    // Null for centralwidget and the table, which shown_text() cannot read; the table's texts are
    // checked in table_item().
    if (m.text)
        QCOMPARE(shown_text(widget), QString::fromUtf8(m.text));
    QVERIFY(widget->isEnabled());
    // The window is not shown here, so isVisible() would be false for every widget. isHidden()
    // tells whether the widget itself was hidden.
    QVERIFY(!widget->isHidden());
}

void TestFormLayout::members_are_found_by_name()
{
    Form form;
    const QHash<QString, QObject *> objects = member_objects(form.ui);
    // Ties the two lists together: 51 objects and the spacer make the 52 entries of kMembers. A
    // member added to one list only, or two objects sharing a name, breaks the sum.
    QCOMPARE(objects.size() + 1, int(std::size(kMembers))); // + the spacer, which has no name
    QVERIFY(form.ui.verticalSpacer);
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        // Searches the whole tree below the window, so a second object with the same name anywhere
        // in it makes the count 2.
        const QList<QObject *> found = form.window.findChildren<QObject *>(it.key());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first(), it.value());
    }
}

void TestFormLayout::layouts_hold_exactly_their_items()
{
    Form form;
    const QHash<QString, QObject *> objects = member_objects(form.ui);
    // Expected number of items per layout, counted from kMembers. Nested layouts and the spacer
    // count as items; horizontalLayout_2 is not counted, as its container is a widget.
    QHash<QString, int> listed;
    for (const Member &m : kMembers) {
        if (m.in && qobject_cast<QLayout *>(objects.value(QString::fromLatin1(m.in))))
            ++listed[QString::fromLatin1(m.in)];
    }
    int layouts = 0;
    for (QObject *object : objects) {
        if (auto *layout = qobject_cast<QLayout *>(object)) {
            ++layouts;
            // value() gives 0 for a name that was never counted, so a layout without listed items
            // has to be empty. An item that the form adds but kMembers lacks is noticed here.
            QCOMPARE(layout->count(), listed.value(layout->objectName()));
        }
    }
    // Shows that the loop did meet the layouts; without it, failing casts would let the test pass
    // with nothing compared.
    QCOMPARE(layouts, 13);
    QCOMPARE(form.ui.horizontalLayout_2->count(), 2);
    QCOMPARE(form.ui.verticalLayout_5->count(), 7);
}

// The order in which setupUi creates the widgets is the order of the central
// widget's children and of the keyboard focus chain (no tab order is set).
void TestFormLayout::creation_order_gives_children_and_focus_order()
{
    Form form;
    QStringList created;
    for (const Member &m : kMembers) {
        const QString cls = QString::fromLatin1(m.cls);
        // Drops 13 layouts, the spacer and centralwidget itself, the one entry of class QWidget,
        // from the 52 entries, which leaves the 37 checked below.
        if (!cls.endsWith(QLatin1String("Layout")) && cls != QLatin1String("QSpacerItem") &&
            cls != QLatin1String("QWidget"))
            created.append(QString::fromLatin1(m.name));
    }
    QCOMPARE(created.size(), 37);

    QStringList children;
    // children() lists objects in the order they were added and also holds the layout installed on
    // the widget, so anything that is no widget is passed over.
    for (QObject *child : form.ui.centralwidget->children()) {
        if (child->isWidgetType())
            children.append(child->objectName());
    }
    QCOMPARE(children, created);

    QStringList chain;
    // The focus chain is a ring, so the walk ends when it is back at its start.
    for (QWidget *w = form.ui.centralwidget->nextInFocusChain(); w != form.ui.centralwidget;
         w = w->nextInFocusChain()) {
        // The ring also holds the window and the inner parts of compound widgets, such as the
        // table's headers and scroll bars. Those have other parents and are left out.
        if (w->parentWidget() == form.ui.centralwidget)
            chain.append(w->objectName());
        // Ends the walk if the ring should come round to the same widgets again without passing
        // centralwidget.
        QVERIFY(chain.size() <= created.size());
    }
    QCOMPARE(chain, created);
}

void TestFormLayout::window_settings()
{
    Form form;
    QMainWindow &window = form.window;
    QCOMPARE(window.windowModality(), Qt::NonModal);
    // The start size equals the minimum size, so the window can be made larger but not smaller.
    QCOMPARE(window.size(), QSize(600, 533));
    QCOMPARE(window.minimumSize(), QSize(600, 533));
    QCOMPARE(window.styleSheet(), QStringLiteral("border-radius: 2px;"));
    QVERIFY(window.isAnimated());
    QCOMPARE(window.tabShape(), QTabWidget::Rounded);
    QCOMPARE(window.centralWidget(), form.ui.centralwidget);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tovrimex Downloader v0.2"));
    QVERIFY(!window.isVisible()); // setupUi builds, the controller shows

    // Qt raises a requested size to the minimum: 300 by 200 becomes 600 by 533 again.
    window.resize(300, 200);
    QCOMPARE(window.size(), QSize(600, 533));
}

void TestFormLayout::window_name_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // setupUi names the window only when it has no name; a name given before the call, as in the
    // next row, has to stay.
    QTest::newRow("unnamed window") << "" << "TovrimexBurn";
    QTest::newRow("named window") << "mainWindow" << "mainWindow";
}

void TestFormLayout::window_name()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QMainWindow window;
    // Has to precede setupUi, which looks at the name while it builds.
    window.setObjectName(before);
    Ui_TovrimexBurn ui;
    ui.setupUi(&window);
    QCOMPARE(window.objectName(), after);
}

void TestFormLayout::form_object_alone_builds_nothing()
{
    // Counts the widgets of the whole application, so a widget that the form object created by
    // itself would be noticed even without a parent. The count is taken just before the object is
    // made.
    const qsizetype before = QApplication::allWidgets().size();
    [[maybe_unused]] Ui_TovrimexBurn ui;
    QCOMPARE(QApplication::allWidgets().size(), before);
}

void TestFormLayout::label_settings()
{
    Form form;
    const Ui_TovrimexBurn &ui = form.ui;
    QCOMPARE(ui.label_img_path->alignment(), Qt::AlignCenter);
    QVERIFY(ui.label_img_path->wordWrap());
    // Without this the label would get no drag and drop events, and files could not be dropped on
    // it.
    QVERIFY(ui.label_img_path->acceptDrops());
    // The casts give both elements the same type, QLabel *, from which the list in the loop is
    // deduced.
    for (QLabel *label : {static_cast<QLabel *>(ui.label_uart_device_update),
                          static_cast<QLabel *>(ui.label_device_status)}) {
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(!label->wordWrap());
        QVERIFY(!label->acceptDrops());
    }
    // Every other label keeps a plain label's alignment and wrapping.
    const QLabel plain;
    // Direct children are enough, because the form's labels have centralwidget as their parent, as
    // member() checks.
    for (QLabel *label : ui.centralwidget->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
        // Leaves out the three labels that were checked above: the drop label and the two of class
        // ClickableLabel.
        if (label == ui.label_img_path || qobject_cast<ClickableLabel *>(label))
            continue;
        QCOMPARE(label->alignment(), plain.alignment());
        QCOMPARE(label->wordWrap(), false);
    }
}

void TestFormLayout::combo_box_settings()
{
    Form form;
    const Ui_TovrimexBurn &ui = form.ui;
    for (QComboBox *combo : {ui.comboBox_device_list, static_cast<QComboBox *>(ui.comboBox_method_list),
                             ui.comboBox_baud_list}) {
        QVERIFY(!combo->isEditable());
        // A combo box selects its first item when that is added to an empty list, so index 0 also
        // shows that the form chooses no other item.
        QCOMPARE(combo->currentIndex(), 0);
    }
    QCOMPARE(ui.comboBox_method_list->currentText(), QStringLiteral("USB"));
    // The first of the three rates in the list is thus the one in force until the user picks
    // another.
    QCOMPARE(ui.comboBox_baud_list->currentText(), QStringLiteral("2000000"));
    QCOMPARE(ui.comboBox_device_list->currentText(), QStringLiteral("2:1-2"));
}

void TestFormLayout::check_box_and_button_settings()
{
    Form form;
    const Ui_TovrimexBurn &ui = form.ui;
    for (QCheckBox *box : {ui.checkBox_burn_autodownload, ui.checkBox_burn_rebooot}) {
        QVERIFY(!box->isTristate());
        // Both options start switched off, so neither takes effect before the user asks for it.
        QCOMPARE(box->checkState(), Qt::Unchecked);
        QVERIFY(box->isEnabled());
    }
    QPushButton *button = ui.pushButton_burn_download;
    QVERIFY(!button->isCheckable());
    QVERIFY(!button->isChecked());
    // Clicking toggles a checkable button, so the state after it shows in practice what
    // isCheckable() reports. Nothing is connected to the button here, so the click starts nothing.
    button->click();
    QVERIFY(!button->isChecked());
}

void TestFormLayout::table_settings()
{
    Form form;
    QTableWidget *table = form.ui.table_img_partition;
    // Supplies the defaults for settings that the form leaves alone; it has neither rows nor
    // columns.
    const QTableWidget plain;
    QCOMPARE(table->columnCount(), 2);
    // The select-all row and three sample partitions, whose contents table_item_data() lists.
    QCOMPARE(table->rowCount(), 4);
    QVERIFY(!table->item(0, 1)); // the select-all row has its check box only
    QCOMPARE(table->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(table->verticalScrollBarPolicy(), plain.verticalScrollBarPolicy());
    QVERIFY(table->tabKeyNavigation());
    QCOMPARE(table->property("showDropIndicator"), QVariant(true));
    QVERIFY(!table->dragEnabled());
    // Turns off row and cell selection without affecting the check boxes, which depend on the item
    // flags that table_item() compares.
    QCOMPARE(table->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(table->textElideMode(), Qt::ElideRight);
    QCOMPARE(table->verticalScrollMode(), QAbstractItemView::ScrollPerItem);
    // With the grid hidden, the grid style below is stored but draws nothing.
    QVERIFY(!table->showGrid());
    QCOMPARE(table->gridStyle(), Qt::CustomDashLine);
    // Sorting could move the select-all row away from row 0.
    QVERIFY(!table->isSortingEnabled());
    QVERIFY(table->wordWrap());
    QVERIFY(table->isCornerButtonEnabled());
    QCOMPARE(table->editTriggers(), plain.editTriggers()); // the controller switches editing off

    QHeaderView *columns = table->horizontalHeader();
    // A hidden header still governs the widths of its columns, so its settings matter although it
    // is never seen.
    QVERIFY(columns->isHidden());
    QVERIFY(!columns->cascadingSectionResizes());
    QCOMPARE(columns->defaultSectionSize(), 120);
    QCOMPARE(table->columnWidth(0), 120);
    QCOMPARE(table->columnWidth(1), 120);
    // The resize mode can be read only for a section that exists, so the comparison needs a table
    // that has columns, unlike plain above.
    QTableWidget plain_two;
    plain_two.setColumnCount(2);
    QCOMPARE(columns->sectionResizeMode(0), plain_two.horizontalHeader()->sectionResizeMode(0));
    QHeaderView *rows = table->verticalHeader();
    QVERIFY(rows->isHidden());
    // A setting of the hidden row header; it has no visible effect while the header stays hidden.
    QVERIFY(rows->highlightSections());
}

void TestFormLayout::table_item_data()
{
    // Decides which of the other two numbers count: a column header uses the column alone and a
    // row header the row alone, and the unused one is -1.
    QTest::addColumn<QString>("where"); // "column", "row" (header items) or "cell"
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("check");     // -1: no check state
    QTest::addColumn<bool>("trailing"); // text aligned to the trailing edge, centred vertically
    QTest::addColumn<QString>("text");

    const QString new_column = QString::fromUtf8("新建列");
    const QString new_row = QString::fromUtf8("新建行");
    QTest::newRow("column 0 header") << "column" << -1 << 0 << -1 << false << new_column;
    QTest::newRow("column 1 header") << "column" << -1 << 1 << -1 << true << new_column;
    // addRow formats the name and keeps it, so the rows come out as "row 0 header" to "row 3
    // header".
    for (int r = 0; r < 4; ++r)
        QTest::addRow("row %d header", r) << "row" << r << -1 << -1 << false << new_row;
    // Taken as an int because a value streamed into a row must have the type of its column, and
    // "check" is an int.
    const int checked = Qt::Checked;
    // There is no row for cell (0, 1), as table_settings() expects no item in it.
    QTest::newRow("(0, 0) select all") << "cell" << 0 << 0 << checked << false << QString::fromUtf8("全选");
    QTest::newRow("(1, 0)") << "cell" << 1 << 0 << checked << false << "SQL";
    QTest::newRow("(1, 1)") << "cell" << 1 << 1 << -1 << true << "0.0 KB";
    QTest::newRow("(2, 0)") << "cell" << 2 << 0 << checked << false << "OS";
    QTest::newRow("(2, 1)") << "cell" << 2 << 1 << -1 << true << "0.0 KB";
    QTest::newRow("(3, 0)") << "cell" << 3 << 0 << checked << false << "RODATA";
    QTest::newRow("(3, 1)") << "cell" << 3 << 1 << -1 << true << "0.0 MB";
}

void TestFormLayout::table_item()
{
    QFETCH(QString, where);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, check);
    QFETCH(bool, trailing);
    QFETCH(QString, text);

    Form form;
    QTableWidget *table = form.ui.table_img_partition;
    // Header items are kept apart from the cells and have accessors of their own. Each of the
    // three gives null where no item was set, which the next check catches before the item is
    // used.
    QTableWidgetItem *item = where == QLatin1String("column") ? table->horizontalHeaderItem(column)
                             : where == QLatin1String("row")  ? table->verticalHeaderItem(row)
                                                              : table->item(row, column);
    QVERIFY(item);
    QCOMPARE(item->text(), text);
    const QVariant state = item->data(Qt::CheckStateRole);
    // An item without a check state returns an invalid QVariant and shows no box. An unticked box
    // would be valid with the value 0, so toInt() alone could not tell the two apart.
    if (check < 0)
        QVERIFY(!state.isValid());
    else
        QCOMPARE(state.toInt(), check);
    const QVariant alignment = item->data(Qt::TextAlignmentRole);
    // Without an alignment of its own the item leaves the role unset, which is not the same as
    // holding the default alignment.
    if (trailing)
        QCOMPARE(alignment.toInt(), int(Qt::AlignTrailing | Qt::AlignVCenter));
    else
        QVERIFY(!alignment.isValid());
    // Compared with a new item, whose flags include being enabled and checkable by the user.
    if (where == QLatin1String("cell"))
        QCOMPARE(item->flags(), QTableWidgetItem().flags()); // the name cells can be ticked
}

// The fixed and limited sizes hold as the window grows, and the spare height
// of the right column opens at the spacer alone.
void TestFormLayout::sizes_hold_at_any_window_size()
{
    Form form;
    const Ui_TovrimexBurn &ui = form.ui;
    form.window.show();
    // The sizes below mean something only once the window is on screen and its layouts have been
    // applied.
    QVERIFY(QTest::qWaitForWindowExposed(&form.window));

    // Below any real height, so the first size passes with whatever height the spacer has, even 0.
    // At the second size the height must be strictly greater than at the first.
    int spacer_height = -1;
    for (const QSize size : {QSize(600, 533), QSize(1100, 900)}) {
        form.window.resize(size);
        // A resize may take effect after the call returns, hence the retries. centralwidget fills
        // the window, as the form has no menu, tool or status bar around it.
        QTRY_COMPARE(ui.centralwidget->size(), size);
        // Applies a pending layout at once, so the geometries read below belong to the new size.
        ui.centralwidget->layout()->activate();
        // Exactly 10, because this label's minimum and maximum width are both 10.
        QCOMPARE(ui.label_22->width(), 10);
        // This label has a minimum width of 10 but no maximum. Its fixed policy follows the size
        // hint, so the width is the larger of the two: 10 for a hint of 4, but 14 for a hint of
        // 14.
        QCOMPARE(ui.label_25->width(), std::max(10, ui.label_25->sizeHint().width()));
        // The two section bars of the right column have a minimum and maximum height of 30, so
        // they must not grow with the window.
        for (QLabel *bar : {ui.label_28, ui.label_29, ui.label_32, ui.label_33})
            QCOMPARE(bar->height(), 30);
        // The button and the drop label have minimum sizes alone, so they may grow and are checked
        // against a lower bound.
        QVERIFY(ui.pushButton_burn_download->width() >= 290);
        QVERIFY(ui.pushButton_burn_download->height() >= 120);
        QVERIFY(ui.label_img_path->width() >= 160);
        QVERIFY(ui.label_img_path->height() >= 150);
        for (QLabel *caption : {ui.label_10, ui.label_baud_name, ui.label_select_device_name, ui.label_11,
                                ui.label_66, ui.label_16, ui.label_18})
            QVERIFY(caption->height() >= 25);
        QVERIFY(ui.verticalSpacer->geometry().height() > spacer_height);
        // Kept for the next size: the window becomes 367 pixels higher, and some of that has to
        // reach the spacer.
        spacer_height = ui.verticalSpacer->geometry().height();
    }
    // The column's last item, the button, stays at the bottom edge.
    QCOMPARE(ui.pushButton_burn_download->geometry().bottom(),
             ui.centralwidget->height() - 1 - ui.horizontalLayout_2->contentsMargins().bottom());
}

// The class with Q_OBJECT stands in this source file, so the moc output is included after it. The
// main function made here also creates the application object, which has to exist before a widget
// does.
QTEST_MAIN(TestFormLayout)
#include "tst_form_layout.moc"
