#pragma once

// DesignerFixture: the main window made for a temporary base folder that has
// the board simulator as its upgrade tool.
//
//     DesignerFixture fixture;
//     QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
//     fixture.sim.on({"-l"}, SimReply().out("Bus:Port 2:1-2\n  - Boot stage : 2\n"));
//     fixture.save_settings(R"({"image_path": "a.img"})");   // optional, before open()
//     MyDesigner &window = fixture.open();                    // prj_path, configs, the window
//     QTRY_COMPARE(window.comboBox_device_list->currentText(), QString("2:1-2"));
//
// Without a rule of its own, every run of the tool prints nothing and exits
// with 0: an empty device list, and no description for any image. The
// fixture puts the file dialog's own exec() back when it goes.

#include "app/my_designer.h"
#include "libs/configs.h"
#include "simulator_fixture.h"

#include <QDir>
#include <QFile>
#include <QTableWidget>

#include <memory>

class DesignerFixture
{
public:
    explicit DesignerFixture(const QString &folder_name = QStringLiteral("tovrimex"))
        : sim(folder_name)
    {
        sim.otherwise(SimReply());
        sim.use_as_prj_path();
    }
    ~DesignerFixture()
    {
        window.reset();
        MyDesigner::exec_file_dialog = nullptr;
    }
    DesignerFixture(const DesignerFixture &) = delete;
    DesignerFixture &operator=(const DesignerFixture &) = delete;

    bool ready() const { return sim.ready(); }
    QString error() const { return sim.error(); }

    QString settings_file() const { return sim.base_folder() + QStringLiteral("/configs/configs.json"); }

    // What configs.json holds before the window is made.
    void save_settings(const QByteArray &json) const
    {
        QDir().mkpath(sim.base_folder() + QStringLiteral("/configs"));
        QFile file(settings_file());
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }

    // What configs.json holds now; no value when it is not a JSON object.
    nlohmann::ordered_json saved_settings() const
    {
        QFile file(settings_file());
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        return nlohmann::ordered_json::parse(file.readAll().toStdString(), nullptr, false);
    }

    // A file in the base folder, for images the simulator describes.
    QString file_path(const QString &name) const { return sim.base_folder() + QLatin1Char('/') + name; }

    MyDesigner &open()
    {
        make_configs();
        window = std::make_unique<MyDesigner>();
        return *window;
    }

    SimulatorFixture sim;
    std::unique_ptr<MyDesigner> window;
};

// A column of a table's texts, row 0 first; "<none>" for a cell without an
// item.
inline QStringList column_texts(const QTableWidget *table, int column)
{
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts.append(table->item(row, column) ? table->item(row, column)->text() : QStringLiteral("<none>"));
    return texts;
}

// "1" for a ticked row, "0" for any other, row 0 first.
inline QString ticks(const QTableWidget *table)
{
    QString marks;
    for (int row = 0; row < table->rowCount(); ++row)
        marks += table->item(row, 0)->checkState() == Qt::Checked ? u'1' : u'0';
    return marks;
}
