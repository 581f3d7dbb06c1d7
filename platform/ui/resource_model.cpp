/*
 * Turns the JSON description of panels into a Resource, or into one error message that says where
 * the trouble is. Control runs from parse to readPanel, then readControl, then the part for the
 * control's kind. Each level wraps its JSON object in a Reader, and all Readers of one parse share
 * a single Checker. A failed check does not stop the function it is in: reading goes on with
 * substitute values, the loops over panels and controls stop, and parse throws the result away.
 * The type functions at the end supply the ranges for the checks.
 */
#include "platform/ui/resource_model.h"

#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>
#include <limits>

namespace tk6v::ui::uir {
namespace {

// One word of the JSON and the constant it stands for. Since lookup answers 0 for an unknown word
// and Reader::named reports 0 as an error, an entry is accepted only if its constant is not 0.
struct Named {
    const char* name;
    int value;
};

constexpr Named kDataTypes[] = {
    {"char", VAL_CHAR},
    {"int", VAL_INTEGER},
    {"int16", VAL_SHORT_INTEGER},
    {"float", VAL_FLOAT},
    {"double", VAL_DOUBLE},
    {"string", VAL_STRING},
    {"uint16", VAL_UNSIGNED_SHORT_INTEGER},
    {"uint32", VAL_UNSIGNED_INTEGER},
    {"uint8", VAL_UNSIGNED_CHAR},
};

constexpr Named kFormats[] = {
    {"floating", VAL_FLOATING_PT_FORMAT},
    {"scientific", VAL_SCIENTIFIC_FORMAT},
    {"engineering", VAL_ENGINEERING_FORMAT},
    {"decimal", VAL_DECIMAL_FORMAT},
};

// A new kind needs a line here, its own keys in kindKeys, and a case in readControl if it holds
// data.
constexpr Named kKinds[] = {
    {"commandButton", CTRL_SQUARE_COMMAND_BUTTON},
    {"numeric", CTRL_NUMERIC},
    {"string", CTRL_STRING},
    {"textMessage", CTRL_TEXT_MSG},
    {"textBox", CTRL_TEXT_BOX},
    {"ring", CTRL_RING},
    {"binarySwitch", CTRL_BINARY_SWITCH},
    {"table", CTRL_TABLE},
    {"picture", CTRL_PICTURE},
    {"decoration", CTRL_RAISED_BOX},
    {"canvas", CTRL_CANVAS},
    {"list", CTRL_LIST},
};

// Compares exactly, with case: "Numeric" does not match "numeric". The array size is deduced, so a
// table can grow without other changes.
template <std::size_t N>
int lookup(const Named (&table)[N], const QString& name) {
    for (const auto& entry : table)
        if (name == QLatin1String(entry.name))
            return entry.value;
    return 0;
}

// Compiled once and kept. Letters, digits and underscores pass, but not a leading digit: "start_2"
// is accepted, "2start" is not.
const QRegularExpression& identifier() {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re;
}

// Reports the first error; every check after it is skipped by the callers.
class Checker {
public:
    explicit Checker(QString* out) : out_(out) {}
    bool failed() const { return failed_; }
    void fail(const QString& where, const QString& what) {
        // Only the first message is written, because later ones may merely follow from the
        // substitute values used after it. A null out_ loses the text, but the failure is still
        // recorded.
        if (!failed_ && out_)
            *out_ = where + QStringLiteral(": ") + what;
        failed_ = true;
    }

private:
    QString* out_;
    bool failed_ = false;
};

// Typed access to the keys of one JSON object. A missing key gives the fallback; a key that is
// present with the wrong type is an error, and JSON null counts as present. The Checker is held by
// reference and must outlive the Reader. The place given in where_ begins each message.
class Reader {
public:
    Reader(const QJsonObject& o, QString where, Checker& c) : o_(o), where_(std::move(where)), c_(c) {}

    // Without a fallback the key is required, because a missing value then falls through to the
    // type check and fails there.
    int integer(const char* key, std::optional<int> fallback = std::nullopt) {
        const auto v = o_.value(QLatin1String(key));
        if (v.isUndefined() && fallback)
            return *fallback;
        // JSON has a single number type, so wholeness is tested by value: 3.0 is accepted, 3.5 is
        // refused.
        if (!v.isDouble() || v.toDouble() != std::floor(v.toDouble())) {
            c_.fail(where_, QStringLiteral("\"%1\" must be an integer").arg(QLatin1String(key)));
            return 0;
        }
        return static_cast<int>(v.toDouble());
    }
    double number(const char* key, double fallback) {
        const auto v = o_.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isDouble()) {
            c_.fail(where_, QStringLiteral("\"%1\" must be a number").arg(QLatin1String(key)));
            return fallback;
        }
        return v.toDouble();
    }
    bool flag(const char* key, bool fallback) {
        const auto v = o_.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isBool())
            c_.fail(where_, QStringLiteral("\"%1\" must be true or false").arg(QLatin1String(key)));
        return v.toBool();
    }
    // A text that crosses the C interface: it must have Windows-1251 bytes and fit.
    QString text(const char* key, const QString& fallback = {}) {
        const auto v = o_.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        if (!v.isString()) {
            c_.fail(where_, QStringLiteral("\"%1\" must be a text").arg(QLatin1String(key)));
            return fallback;
        }
        checkText(v.toString(), key);
        return v.toString();
    }
    // Converts to Windows-1251 and back; a character without a byte there does not survive the
    // trip, and the comparison shows it. The length is counted in converted bytes, and exactly
    // MAX_TEXT_LEN bytes still pass. Table headers and cells come here directly because they are
    // list elements, not keys.
    void checkText(const QString& s, const char* key) {
        const std::string utf8 = s.toStdString();
        const std::string bytes = tk6v::text::fromUtf8(utf8);
        if (tk6v::text::toUtf8(bytes) != utf8)
            c_.fail(where_, QStringLiteral("\"%1\" has a character outside Windows-1251").arg(QLatin1String(key)));
        else if (bytes.size() > MAX_TEXT_LEN)
            c_.fail(where_, QStringLiteral("\"%1\" is longer than %2 bytes").arg(QLatin1String(key)).arg(MAX_TEXT_LEN));
    }
    // No value means that the key is absent, which leaves the default to the caller; readPanel,
    // for one, puts in 0xC0C0C0.
    std::optional<quint32> colour(const char* key) {
        const auto v = o_.value(QLatin1String(key));
        if (v.isUndefined())
            return std::nullopt;
        bool ok = false;
        // The colour must be a JSON string. A JSON number turns into an empty string here and
        // fails the conversion. Anything above 24 bits is refused as well.
        const uint c = v.toString().toUInt(&ok, 16);
        if (!ok || c > 0xFFFFFF) {
            c_.fail(where_, QStringLiteral("\"%1\" must be a colour \"0xRRGGBB\"").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return c;
    }
    // The fallback is returned unchecked, so readControl can pass 0 for a missing kind and report
    // that itself. An unknown word, or a value that is not a string, is reported and gives 0.
    template <std::size_t N>
    int named(const Named (&table)[N], const char* key, int fallback) {
        const auto v = o_.value(QLatin1String(key));
        if (v.isUndefined())
            return fallback;
        const int value = lookup(table, v.toString());
        if (value == 0)
            c_.fail(where_, QStringLiteral("unknown %1 \"%2\"").arg(QLatin1String(key), v.toString()));
        return value;
    }
    // A missing list and an empty one look the same to the caller, who decides whether empty is
    // allowed.
    QJsonArray array(const char* key) {
        const auto v = o_.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isArray())
            c_.fail(where_, QStringLiteral("\"%1\" must be a list").arg(QLatin1String(key)));
        return v.toArray();
    }
    // Refuses a misspelt key, which would otherwise go unnoticed while its default took effect.
    void onlyKeys(std::initializer_list<const char*> keys) {
        for (const auto& k : o_.keys()) {
            bool known = false;
            for (const char* allowed : keys)
                known = known || k == QLatin1String(allowed);
            if (!known)
                c_.fail(where_, QStringLiteral("unknown key \"%1\"").arg(k));
        }
    }
    const QString& where() const { return where_; }
    Checker& checker() { return c_; }

private:
    QJsonObject o_;
    QString where_;
    Checker& c_;
};

// The data type decides whether "value" is read as text or as a number. A value that is not an
// object reads as an empty one, giving an empty label and 0 or an empty text.
Item readItem(const QJsonValue& value, int dataType, const QString& where, Checker& c) {
    Reader r(value.toObject(), where, c);
    r.onlyKeys({"label", "value"});
    Item item;
    item.label = r.text("label");
    if (dataType == VAL_STRING) {
        item.text = r.text("value");
    } else {
        item.value = r.number("value", 0);
        if (!fitsDataType(item.value, dataType))
            c.fail(where, QStringLiteral("item value %1 does not fit the data type").arg(item.value));
    }
    return item;
}

// Needs ctl.dataType to be set, since it supplies the defaults. A "uint8" control with no other
// keys gets limits 0 to 255, decimal format, precision 0 and value 0; a "double" gets the widest
// finite limits and precision 2.
void readNumericLimits(Reader& r, Control& ctl) {
    const bool integer = isIntegerType(ctl.dataType);
    const double lowest = integer ? typeMinimum(ctl.dataType) : -std::numeric_limits<double>::max();
    const double highest = integer ? typeMaximum(ctl.dataType) : std::numeric_limits<double>::max();
    ctl.minimum = r.number("min", lowest);
    ctl.maximum = r.number("max", highest);
    ctl.step = r.number("step", 1);
    ctl.format = r.named(kFormats, "format", integer ? VAL_DECIMAL_FORMAT : VAL_FLOATING_PT_FORMAT);
    ctl.precision = r.integer("precision", integer ? 0 : 2);
    ctl.value = r.number("value", 0);
    if (ctl.minimum < lowest || ctl.maximum > highest || ctl.minimum > ctl.maximum)
        r.checker().fail(r.where(), QStringLiteral("limits outside the data type or crossed"));
    // The default value 0 is checked like a given one, so a control with "min" 10 and no "value"
    // is refused and must state its value.
    if (ctl.value < ctl.minimum || ctl.value > ctl.maximum || !fitsDataType(ctl.value, ctl.dataType))
        r.checker().fail(r.where(), QStringLiteral("initial value outside the limits"));
    if (!(ctl.step > 0))
        r.checker().fail(r.where(), QStringLiteral("step must be positive"));
    if (ctl.precision < 0 || ctl.precision > 15)
        r.checker().fail(r.where(), QStringLiteral("precision must be 0 to 15"));
}

// Relies on ctl.input being read already, because columns inherit it. The row count comes first,
// since the headers and each column's cells are measured against it.
void readTable(Reader& r, Control& ctl) {
    ctl.rows = r.integer("rows");
    if (ctl.rows < 1)
        r.checker().fail(r.where(), QStringLiteral("a table needs rows"));
    for (const auto& h : r.array("rowHeaders"))
        ctl.rowHeaders.push_back(h.toString());
    for (int i = 0; i < ctl.rowHeaders.size(); ++i)
        r.checkText(ctl.rowHeaders[i], "rowHeaders");
    // Row headers are all or none: a table of 4 rows takes either 4 headers or an empty list.
    if (!ctl.rowHeaders.isEmpty() && ctl.rowHeaders.size() != ctl.rows)
        r.checker().fail(r.where(), QStringLiteral("one row header a row"));
    const auto columns = r.array("columns");
    if (columns.isEmpty())
        r.checker().fail(r.where(), QStringLiteral("a table needs columns"));
    for (int i = 0; i < columns.size(); ++i) {
        // Columns are counted from 1 in messages, so the second entry of the list is reported as
        // "column 2".
        Reader cr(columns[i].toObject(), r.where() + QStringLiteral(", column %1").arg(i + 1), r.checker());
        cr.onlyKeys({"header", "dataType", "format", "precision", "mode", "value", "cells"});
        Column col;
        col.header = cr.text("header");
        col.dataType = cr.named(kDataTypes, "dataType", VAL_DOUBLE);
        const bool integer = isIntegerType(col.dataType);
        col.format = cr.named(kFormats, "format", integer ? VAL_DECIMAL_FORMAT : VAL_FLOATING_PT_FORMAT);
        col.precision = cr.integer("precision", integer ? 0 : 2);
        // A column without its own mode follows the table. Any word other than "input" makes it an
        // indicator.
        const QString mode = cr.text("mode", ctl.input ? QStringLiteral("input") : QStringLiteral("indicator"));
        col.input = mode == QLatin1String("input");
        const auto cells = cr.array("cells");
        if (!cells.isEmpty() && cells.size() != ctl.rows)
            cr.checker().fail(cr.where(), QStringLiteral("one cell a row"));
        // The number for every row when no cells are listed: 3 rows with "value" 1.5 start as 1.5,
        // 1.5, 1.5. Listed cells take precedence over it, and a string column without cells starts
        // with empty texts.
        const double fill = cr.number("value", 0);
        // Fills one of the two lists, texts or values, with exactly one entry a row. After a wrong
        // cell count the loop still runs: reading a constant QJsonArray past its end gives an
        // undefined value, which becomes an empty text or 0.
        for (int row = 0; row < ctl.rows; ++row) {
            if (col.dataType == VAL_STRING) {
                col.texts.push_back(cells.isEmpty() ? QString() : cells[row].toString());
                cr.checkText(col.texts.back(), "cells");
            } else {
                const double v = cells.isEmpty() ? fill : cells[row].toDouble();
                if (!fitsDataType(v, col.dataType))
                    cr.checker().fail(cr.where(), QStringLiteral("cell value does not fit the data type"));
                col.values.push_back(v);
            }
        }
        ctl.columns.push_back(col);
    }
}

// The keys every control takes: where it stands, how it looks, its callback.
constexpr const char* kCommonKeys[] = {
    "name",          "kind",        "label", "labelVisible", "labelPos", "mode",   "visible",
    "dimmed",        "callback",    "top",   "left",         "width",    "height", "textColor",
    "textBackColor", "buttonColor", "font",  "fontSize",     "bold",     "italic", "align",
};

// The keys of each kind beside the common ones: what it holds.
struct KindKeys {
    int style;
    std::vector<const char*> keys;
};

// Kinds without an entry, such as the command button and the canvas, take the common keys only.
const std::vector<KindKeys>& kindKeys() {
    static const std::vector<KindKeys> table = {
        {CTRL_NUMERIC, {"dataType", "value", "min", "max", "step", "format", "precision"}},
        {CTRL_STRING, {"value", "maxLength"}},
        {CTRL_TEXT_MSG, {"text"}},
        {CTRL_TEXT_BOX, {"value"}},
        {CTRL_RING, {"dataType", "items", "index"}},
        {CTRL_LIST, {"dataType", "items", "index"}},
        {CTRL_BINARY_SWITCH, {"dataType", "on", "off", "value"}},
        {CTRL_TABLE, {"rows", "rowHeaders", "columns"}},
        {CTRL_PICTURE, {"art"}},
    };
    return table;
}

// A key of another kind is refused by name, so that a control copied from one
// kind to another does not keep settings it silently ignores.
void checkKindKeys(const QJsonObject& o, int style, Reader& r) {
    // Stays null for a kind without an entry, and then only the common keys are accepted.
    const std::vector<const char*>* own = nullptr;
    for (const KindKeys& k : kindKeys())
        if (k.style == style)
            own = &k.keys;
    // Takes the keys as a generic argument because kCommonKeys is a plain array and the lists of
    // the kinds are vectors.
    const auto among = [](const QString& key, const auto& keys) {
        return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == QLatin1String(k); });
    };
    for (const QString& key : o.keys()) {
        if (among(key, kCommonKeys) || (own != nullptr && among(key, *own)))
            continue;
        // Tells a misplaced key from a misspelt one: "min" on a string control is said not to
        // belong to it, while "mni" is an unknown key.
        const bool ofAnotherKind =
            std::any_of(kindKeys().begin(), kindKeys().end(), [&](const KindKeys& k) { return among(key, k.keys); });
        r.checker().fail(r.where(), ofAnotherKind ? QStringLiteral("key \"%1\" does not belong to a %2")
                                                        .arg(key, o.value(QLatin1String("kind")).toString())
                                                  : QStringLiteral("unknown key \"%1\"").arg(key));
    }
}

// Reads the common keys first and then what the kind holds. The order matters: readTable uses the
// mode, and a text message overrides the label setting.
Control readControl(const QJsonObject& o, int id, const QString& panelName, Checker& c) {
    Control ctl;
    ctl.id = id;
    // Taken straight from the object because the Reader needs the name for its place text. A
    // missing name becomes empty and fails the identifier check.
    ctl.name = o.value(QLatin1String("name")).toString();
    Reader r(o, QStringLiteral("panel %1, control %2").arg(panelName, ctl.name), c);
    if (!identifier().match(ctl.name).hasMatch())
        c.fail(r.where(), QStringLiteral("the control needs a name that is an identifier"));
    // A missing kind gives 0 without a complaint, so the next check reports it. For an unknown
    // word named has already reported, and the Checker drops the second message.
    ctl.style = r.named(kKinds, "kind", 0);
    if (ctl.style == 0)
        c.fail(r.where(), QStringLiteral("the control needs a kind"));
    else
        checkKindKeys(o, ctl.style, r);
    ctl.label = r.text("label");
    ctl.labelVisible = r.flag("labelVisible", true);
    // Any word other than "left" puts the label on top, just as any mode other than "input" makes
    // an indicator.
    ctl.labelLeft = r.text("labelPos", QStringLiteral("top")) == QLatin1String("left");
    ctl.input = r.text("mode", QStringLiteral("indicator")) == QLatin1String("input");
    ctl.visible = r.flag("visible", true);
    ctl.dimmed = r.flag("dimmed", false);
    ctl.callback = r.text("callback");
    if (!ctl.callback.isEmpty() && !identifier().match(ctl.callback).hasMatch())
        c.fail(r.where(), QStringLiteral("callback \"%1\" is not an identifier").arg(ctl.callback));
    ctl.top = r.integer("top");
    ctl.left = r.integer("left");
    ctl.width = r.integer("width");
    ctl.height = r.integer("height");
    if (ctl.width < 1 || ctl.height < 1)
        c.fail(r.where(), QStringLiteral("width and height must be positive"));
    ctl.textColor = r.colour("textColor");
    ctl.textBackColor = r.colour("textBackColor");
    ctl.buttonColor = r.colour("buttonColor");
    ctl.font = r.text("font");
    ctl.fontSize = r.integer("fontSize", 0);
    ctl.bold = r.flag("bold", false);
    ctl.italic = r.flag("italic", false);
    ctl.centred = r.text("align", QStringLiteral("left")) == QLatin1String("center");
    // Read for every kind, but checkKindKeys accepts the key only on a picture, so elsewhere an
    // accepted control has it empty.
    ctl.art = r.text("art");

    switch (ctl.style) {
    case CTRL_NUMERIC:
        ctl.dataType = r.named(kDataTypes, "dataType", VAL_DOUBLE);
        // The type table is shared with rings, lists and columns, which may hold strings, so
        // "string" has to be refused here.
        if (ctl.dataType == VAL_STRING)
            c.fail(r.where(), QStringLiteral("a numeric cannot hold a string"));
        readNumericLimits(r, ctl);
        break;
    case CTRL_STRING:
        ctl.dataType = VAL_STRING;
        ctl.text = r.text("value");
        ctl.maxLength = r.integer("maxLength", 255);
        // Both the limit and the initial text are measured in Windows-1251 bytes. A Cyrillic
        // letter counts as one, though it takes two in UTF-8.
        if (ctl.maxLength < 1 || ctl.maxLength > MAX_TEXT_LEN)
            c.fail(r.where(), QStringLiteral("maxLength must be 1 to %1").arg(MAX_TEXT_LEN));
        else if (tk6v::text::fromUtf8(ctl.text.toStdString()).size() > static_cast<std::size_t>(ctl.maxLength))
            c.fail(r.where(), QStringLiteral("initial text longer than maxLength"));
        break;
    case CTRL_TEXT_MSG:
        ctl.dataType = VAL_STRING;
        ctl.text = r.text("text");
        // Overrides whatever "labelVisible" said, so it has to come after the common keys.
        ctl.labelVisible = false;
        break;
    case CTRL_TEXT_BOX:
        ctl.dataType = VAL_STRING;
        ctl.text = r.text("value");
        break;
    case CTRL_RING:
    case CTRL_LIST: {
        ctl.dataType = r.named(kDataTypes, "dataType", VAL_INTEGER);
        const auto items = r.array("items");
        for (int i = 0; i < items.size(); ++i)
            ctl.items.push_back(readItem(items[i], ctl.dataType, r.where(), c));
        ctl.index = r.integer("index", 0);
        // Index 0 is allowed even for an empty list, so a ring can start without items. Otherwise
        // the index must be below the count: with 3 items, 0 to 2.
        if (ctl.index < 0 || (ctl.index > 0 && ctl.index >= ctl.items.size()))
            c.fail(r.where(), QStringLiteral("index outside the items"));
        break;
    }
    case CTRL_BINARY_SWITCH:
        ctl.dataType = r.named(kDataTypes, "dataType", VAL_INTEGER);
        if (ctl.dataType == VAL_STRING || !isIntegerType(ctl.dataType))
            c.fail(r.where(), QStringLiteral("a switch holds an integer type"));
        ctl.on = readItem(o.value(QLatin1String("on")), ctl.dataType, r.where(), c);
        ctl.off = readItem(o.value(QLatin1String("off")), ctl.dataType, r.where(), c);
        // Without "value" the switch starts in its off state, which is why "off" is read first.
        ctl.value = r.number("value", ctl.off.value);
        // Also catches a switch with neither "on" nor "off" given: both then read as 0.
        if (ctl.on.value == ctl.off.value)
            c.fail(r.where(), QStringLiteral("the two states need different values"));
        if (ctl.value != ctl.on.value && ctl.value != ctl.off.value)
            c.fail(r.where(), QStringLiteral("initial value is neither state"));
        break;
    case CTRL_TABLE: readTable(r, ctl); break;
    default: break;
    }
    return ctl;
}

// Every panel must give its position and size; title, colours, font and callback have defaults.
Panel readPanel(const QJsonObject& o, int id, Checker& c) {
    Panel p;
    p.id = id;
    p.name = o.value(QLatin1String("name")).toString();
    Reader r(o, QStringLiteral("panel %1").arg(p.name), c);
    r.onlyKeys({"name", "title", "top", "left", "width", "height", "backColor", "font", "fontSize", "sizable",
                "callback", "controls"});
    if (!identifier().match(p.name).hasMatch())
        c.fail(r.where(), QStringLiteral("the panel needs a name that is an identifier"));
    p.title = r.text("title");
    p.top = r.integer("top");
    p.left = r.integer("left");
    p.width = r.integer("width");
    p.height = r.integer("height");
    if (p.width < 1 || p.height < 1)
        c.fail(r.where(), QStringLiteral("width and height must be positive"));
    p.backColor = r.colour("backColor").value_or(0xC0C0C0);
    p.font = r.text("font");
    p.fontSize = r.integer("fontSize", 12);
    p.sizable = r.flag("sizable", false);
    p.callback = r.text("callback");
    if (!p.callback.isEmpty() && !identifier().match(p.callback).hasMatch())
        c.fail(r.where(), QStringLiteral("callback \"%1\" is not an identifier").arg(p.callback));
    QSet<QString> names;
    const auto controls = r.array("controls");
    // Stops at the first bad control, since only the first error is reported.
    for (int i = 0; i < controls.size() && !c.failed(); ++i) {
        // Control ids come from the position in the list and start at 2: the first control is 2,
        // the third is 4. Inserting or moving a control therefore changes the ids of those after
        // it.
        Control ctl = readControl(controls[i].toObject(), i + 2, p.name, c);
        if (names.contains(ctl.name))
            c.fail(r.where(), QStringLiteral("control %1 appears twice").arg(ctl.name));
        names.insert(ctl.name);
        p.controls.push_back(std::move(ctl));
    }
    return p;
}

} // namespace

// Gives null for an unknown id. The pointer leads into the panel list, so it is good only while
// the Resource lives and that list is left unchanged.
const Panel* Resource::find(int panelId) const {
    for (const auto& p : panels)
        if (p.id == panelId)
            return &p;
    return nullptr;
}

// Returns a complete Resource or nothing, never a partial one. error may be null when the caller
// does not need the reason, and it is written only on failure.
std::optional<Resource> parse(const QByteArray& text, QString* error) {
    QJsonParseError jsonError{};
    const auto doc = QJsonDocument::fromJson(text, &jsonError);
    Checker c(error);
    if (doc.isNull()) {
        c.fail(QStringLiteral("resource"),
               QStringLiteral("not JSON (%1 at byte %2)").arg(jsonError.errorString()).arg(jsonError.offset));
        return std::nullopt;
    }
    // A document whose root is not an object, or whose "panels" is not a list, also arrives here
    // as an empty array and is reported as having no panels.
    const auto panels = doc.object().value(QLatin1String("panels")).toArray();
    if (panels.isEmpty())
        c.fail(QStringLiteral("resource"), QStringLiteral("no panels"));
    Resource res;
    for (int i = 0; i < panels.size() && !c.failed(); ++i) {
        // Panel ids count from 1 in file order. Together with the order check below, the id is the
        // panel's rank among the sorted names, so adding a panel can shift the ids after it.
        Panel p = readPanel(panels[i].toObject(), i + 1, c);
        // Comparing neighbours is enough to prove the whole order, and the strict comparison also
        // refuses a repeated name. QString compares by character code, so capitals go before small
        // letters: "Zoom" stands before "about".
        if (!res.panels.isEmpty() && !(res.panels.back().name < p.name))
            c.fail(QStringLiteral("panel %1").arg(p.name),
                   QStringLiteral("panels must stand in the alphabetical order of their names"));
        res.panels.push_back(std::move(p));
    }
    if (c.failed())
        return std::nullopt;
    return res;
}

bool fitsDataType(double v, int dataType) {
    if (!std::isfinite(v))
        return false;
    if (dataType == VAL_DOUBLE)
        return true;
    if (dataType == VAL_FLOAT)
        return std::fabs(v) <= std::numeric_limits<float>::max();
    return v == std::floor(v) && v >= typeMinimum(dataType) && v <= typeMaximum(dataType);
}

// Keep this list in step with typeMinimum and typeMaximum. A type left out of it gets
// floating-point defaults in the readers and is refused for a switch.
bool isIntegerType(int dataType) {
    return dataType == VAL_CHAR || dataType == VAL_INTEGER || dataType == VAL_SHORT_INTEGER ||
           dataType == VAL_UNSIGNED_SHORT_INTEGER || dataType == VAL_UNSIGNED_INTEGER || dataType == VAL_UNSIGNED_CHAR;
}

// Limits are returned as double, which holds every 8, 16 and 32 bit integer exactly, so the
// comparisons in fitsDataType do not round.
double typeMinimum(int dataType) {
    switch (dataType) {
    case VAL_CHAR: return std::numeric_limits<int8_t>::min();
    case VAL_SHORT_INTEGER: return std::numeric_limits<int16_t>::min();
    case VAL_INTEGER: return std::numeric_limits<int32_t>::min();
    case VAL_UNSIGNED_CHAR:
    case VAL_UNSIGNED_SHORT_INTEGER:
    case VAL_UNSIGNED_INTEGER: return 0;
    // The lowest float is the negated maximum; numeric_limits<float>::min() is the smallest
    // positive normal value instead.
    case VAL_FLOAT: return -std::numeric_limits<float>::max();
    default: return -std::numeric_limits<double>::max();
    }
}

// The upper ends matching typeMinimum. The largest here among the integers, 4294967295, lies
// beyond a signed 32-bit int, one more reason to answer in double.
double typeMaximum(int dataType) {
    switch (dataType) {
    case VAL_CHAR: return std::numeric_limits<int8_t>::max();
    case VAL_SHORT_INTEGER: return std::numeric_limits<int16_t>::max();
    case VAL_INTEGER: return std::numeric_limits<int32_t>::max();
    case VAL_UNSIGNED_CHAR: return std::numeric_limits<uint8_t>::max();
    case VAL_UNSIGNED_SHORT_INTEGER: return std::numeric_limits<uint16_t>::max();
    case VAL_UNSIGNED_INTEGER: return std::numeric_limits<uint32_t>::max();
    case VAL_FLOAT: return std::numeric_limits<float>::max();
    default: return std::numeric_limits<double>::max();
    }
}

} // namespace tk6v::ui::uir
