// The resource compiler: checks a panel resource and writes the constants
// header and a source embedding the resource text into the program.
//
//   tk6v_uirc RESOURCE.uir HEADER.h SOURCE.cpp REGISTER_FUNCTION

#include "platform/ui/resource_model.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    // Unchanged output keeps its time stamp, so nothing downstream rebuilds.
    if (f.open(QIODevice::ReadOnly) && f.readAll() == content)
        return true;
    // After a content mismatch the file is still open for reading, and QFile refuses to open a
    // device twice.
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write counts as a failure.
    return f.write(content) == content.size();
}

// One pass over the panels writes the constants and gathers the callback names; prototypes and
// list macros are then written from the gathered names.
QByteArray header(const tk6v::ui::uir::Resource& res, const QString& resourceName, const QString& registerName) {
    // "t_tk6v.uir" gives the guard T_TK6V_PANELS_H.
    QString guard = QFileInfo(resourceName).completeBaseName().toUpper() + QStringLiteral("_PANELS_H");
    QString out;
    QTextStream s(&out);
    s << "/* Panel and control constants of the resource \"" << resourceName << "\",\n"
      << " * generated from it by tk6v_uirc; edit the resource, not this file. */\n"
      << "#ifndef " << guard << "\n#define " << guard << "\n\n"
      << "#include \"platform/ui/ui.h\"\n\n"
      << "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    QStringList ctrlCallbacks, panelCallbacks;
    for (const auto& p : res.panels) {
        s << "\n#define " << p.name << " " << p.id << " /* " << p.title << " */\n";
        // A callback shared by several panels is listed once. A duplicate would appear twice in
        // the X macro, and a user that defines functions with it would not compile.
        if (!p.callback.isEmpty() && !panelCallbacks.contains(p.callback))
            panelCallbacks << p.callback;
        for (const auto& c : p.controls) {
            // The panel name is the prefix: the control CANVAS of the panel MP becomes MP_CANVAS.
            // Controls of different panels may therefore share a name.
            s << "#define " << p.name << "_" << c.name << " " << c.id;
            if (!c.callback.isEmpty())
                s << " /* callback " << c.callback << " */";
            s << "\n";
            if (!c.callback.isEmpty() && !ctrlCallbacks.contains(c.callback))
                ctrlCallbacks << c.callback;
        }
    }
    // Sorting makes the order depend on the names alone, so moving a control within the resource
    // does not reorder the prototypes and macros.
    ctrlCallbacks.sort();
    panelCallbacks.sort();
    s << "\n/* The callbacks the resource binds by name; the program defines them. */\n";
    for (const auto& name : ctrlCallbacks)
        s << "int " << name
          << "(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);\n";
    for (const auto& name : panelCallbacks)
        s << "int " << name << "(int panel, int event, void* callbackData, int eventData1, int eventData2);\n";
    const QString macro = QFileInfo(resourceName).completeBaseName().toUpper();
    s << "\n/* X(name) once for each of those names, to build the table for RegisterCallbacks. */\n";
    // For callbacks A and B the macro body is X(A) X(B), with no separator, so the macro passed as
    // X supplies its own commas or bodies. Without callbacks the body is empty.
    s << "#define " << macro << "_CTRL_CALLBACKS(X)";
    for (const auto& name : ctrlCallbacks)
        s << " X(" << name << ")";
    s << "\n#define " << macro << "_PANEL_CALLBACKS(X)";
    for (const auto& name : panelCallbacks)
        s << " X(" << name << ")";
    s << "\n\n/* Makes the embedded resource loadable under the name \"" << resourceName << "\". */\n"
      << "int " << registerName << "(void);\n\n"
      << "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    return out.toUtf8();
}

// The text is written as a list of byte values, not as a string literal, so quotes, backslashes
// and non-ASCII characters need no escaping.
QByteArray embedding(const QByteArray& text, const QString& resourceName, const QString& headerName,
                     const QString& registerName) {
    QString out;
    QTextStream s(&out);
    s << "/* The resource \"" << resourceName << "\", embedded by tk6v_uirc. */\n"
      << "#include \"resources/" << headerName << "\"\n\n"
      << "namespace {\nconstexpr unsigned char kText[] = {";
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % 16 == 0)
            s << "\n   ";
        // The cast comes first because a byte above 0x7F is negative where char is signed. Padding
        // keeps two digits: 10 is written as 0x0a.
        s << " 0x" << QString::number(static_cast<unsigned char>(text[i]), 16).rightJustified(2, QLatin1Char('0'))
          << ",";
    }
    // The array has no terminating zero, so sizeof kText is exactly the length of the resource
    // text.
    s << "\n};\n} // namespace\n\n"
      << "extern \"C\" int " << registerName << "(void) {\n"
      << "    return RegisterPanelResource(\"" << resourceName
      << "\", reinterpret_cast<const char*>(kText), sizeof kText);\n}\n";
    return out.toUtf8();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: tk6v_uirc RESOURCE.uir HEADER.h SOURCE.cpp REGISTER_FUNCTION\n");
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    QFile f(input);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tk6v_uirc: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray text = f.readAll();
    QString error;
    // Parsing comes before any writing, so a resource with an error leaves both outputs untouched.
    const auto res = tk6v::ui::uir::parse(text, &error);
    if (!res) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.toLocal8Bit().constData());
        return 1;
    }
    // The directory is dropped, so the name the resource is registered under does not depend on
    // where the compiler was run.
    const QString resourceName = QFileInfo(input).fileName();
    const QString headerPath = QString::fromLocal8Bit(argv[2]);
    const QString registerName = QString::fromLocal8Bit(argv[4]);
    // The header is written first, and if that fails the source is not attempted. The source
    // includes the header as "resources/" plus its file name, so it must be reachable under that
    // path when the source is compiled.
    if (!writeFile(headerPath, header(*res, resourceName, registerName)) ||
        !writeFile(QString::fromLocal8Bit(argv[3]),
                   embedding(text, resourceName, QFileInfo(headerPath).fileName(), registerName))) {
        std::fprintf(stderr, "tk6v_uirc: cannot write the outputs\n");
        return 1;
    }
    return 0;
}
