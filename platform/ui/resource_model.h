#pragma once
// The panel resource as data: the parsed and checked form of a resource text
// (JSON, UTF-8). The run time builds panels from it; the resource compiler
// generates the constants header from it. Panel ids are the positions of the
// panels in the file, from 1, and the panels must stand in the alphabetical
// order of their names; control ids are positions within the panel, from 2.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace tk6v::ui::uir {

struct Item {
    QString label;
    double value = 0;
    QString text; // the value of items of a string ring
};

struct Column {
    QString header;
    int dataType = 0; // VAL_*
    int format = 0;   // VAL_*_FORMAT
    int precision = 0;
    bool input = false;     // the operator may edit its cells
    QVector<double> values; // one per row (numeric columns)
    QVector<QString> texts; // one per row (string columns)
};

struct Control {
    QString name;
    int id = 0;
    int style = 0; // CTRL_*
    QString label;
    bool labelVisible = true;
    bool labelLeft = false; // label beside the body instead of above it
    bool input = false;
    bool visible = true;
    bool dimmed = false;
    QString callback;
    int top = 0, left = 0, width = 0, height = 0;
    std::optional<quint32> textColor, textBackColor, buttonColor;
    QString font;
    int fontSize = 0; // pixels; 0 = the panel's
    bool bold = false, italic = false;
    bool centred = false;
    QString art; // pictures: which built-in image

    int dataType = 0;
    double value = 0; // numeric, ring of numbers, switch
    QString text;     // string, text message, text box
    double minimum = 0, maximum = 0, step = 1;
    int format = 0, precision = 0;
    int maxLength = 255;
    QVector<Item> items; // rings and lists
    int index = 0;       // ring: the item shown initially
    Item on, off;        // binary switch
    QVector<QString> rowHeaders;
    int rows = 0;
    QVector<Column> columns;
};

struct Panel {
    QString name;
    int id = 0;
    QString title;
    int top = 0, left = 0, width = 0, height = 0;
    quint32 backColor = 0xC0C0C0;
    QString font;
    int fontSize = 12;
    bool sizable = false;
    QString callback;
    QVector<Control> controls;
};

struct Resource {
    QVector<Panel> panels;
    const Panel* find(int panelId) const;
};

// Parses and checks a resource text; on failure returns nothing and says why
// in *error (panel and control named).
std::optional<Resource> parse(const QByteArray& text, QString* error);

bool isIntegerType(int dataType);
// True when a value of dataType can hold v exactly (NaN and infinities never).
bool fitsDataType(double v, int dataType);
// The range a value of an integer data type can hold.
double typeMinimum(int dataType);
double typeMaximum(int dataType);

} // namespace tk6v::ui::uir
