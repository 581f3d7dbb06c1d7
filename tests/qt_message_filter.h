#pragma once
// Qt's notes that every test run on the offscreen platform brings, and that
// say nothing about the code under test: the tests drop these and only these,
// so that any other warning stands out. Each test executable installs the
// filter once, before main, from its fixture's source.

#include <QtGlobal>

#include <string_view>

namespace tk6v::testsupport {

inline constexpr std::string_view kExpectedQtNotes[] = {
    "QStandardPaths: XDG_RUNTIME_DIR not set",            // no session in the build environment
    "This plugin does not support raise()",               // the offscreen platform has no stacking
    "This plugin does not support grabbing the keyboard", // nor a keyboard to grab
    "This plugin does not support propagateSizeHints()",  // nor a window manager
};

inline QtMessageHandler& qtDefaultHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void dropExpectedQtNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) {
        const QByteArray text = message.toUtf8();
        for (std::string_view note : kExpectedQtNotes)
            if (std::string_view(text.constData(), static_cast<std::size_t>(text.size())).starts_with(note))
                return;
    }
    qtDefaultHandler()(type, context, message);
}

inline bool installQtNoteFilter() {
    if (qtDefaultHandler() == nullptr)
        qtDefaultHandler() = qInstallMessageHandler(dropExpectedQtNotes);
    return true;
}

} // namespace tk6v::testsupport
