// Message and file-selection popups: real modal dialogs that wait in their
// own event loop, so the caller blocks without using the processor.

#include "platform/ui/runtime.h"

#include "platform/text/cp1251.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace tk6v::ui::detail {
namespace {

// The observer lives inside a function, so it exists from the first call on, whichever file asks
// first. setPopupObserver writes it and notifyPopupLater reads it; an empty one means that nobody
// is watching.
PopupObserver& observer() {
    static PopupObserver o;
    return o;
}

// Refuses, with a word to the operator, a path the program could not use
// as it stands: too long for its buffer, or with a character that has no
// Windows-1251 byte (it would come back as another name).
class FileChooser final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Runs when the operator confirms a choice. The path is checked in the native-separator form
    // that FileSelectPopup later copies out, so what passes here is what the caller receives. With
    // nothing selected the checks are skipped and Qt decides.
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QString path = QDir::toNativeSeparators(files.first());
            const std::string utf8 = path.toStdString();
            const std::string bytes = tk6v::text::fromUtf8(utf8);
            // The size test adds one for the terminating zero, so the longest path accepted has
            // MAX_PATHNAME_LEN - 1 bytes, the same limit that copyOut is given.
            QString problem;
            if (tk6v::text::toUtf8(bytes) != utf8)
                problem = QStringLiteral("Имя файла содержит символы, которых нет в кодировке Windows-1251.");
            else if (bytes.size() + 1 > MAX_PATHNAME_LEN)
                problem = QStringLiteral("Путь к файлу длиннее %1 символов.").arg(MAX_PATHNAME_LEN - 1);
            if (!problem.isEmpty()) {
                QMessageBox box(QMessageBox::Warning, windowTitle(),
                                problem + QStringLiteral("\nВыберите другой файл."), QMessageBox::Ok, this);
                // Must come before exec(), which does not return until the box is closed; the
                // queued notice then runs inside the box's own loop.
                notifyPopupLater({PopupKind::Message, box.windowTitle(), box.text(), &box, 0});
                box.exec();
                // The chooser waits for another choice.
                notifyPopupLater({PopupKind::FileSelect, windowTitle(), QString(), this, 0});
                // Leaving without the base accept() keeps the chooser open, and its exec() goes on
                // waiting.
                return;
            }
        }
        QFileDialog::accept();
    }
};

QString acceptLabel(int buttonLabel) {
    switch (buttonLabel) {
    case VAL_SAVE_BUTTON: return QStringLiteral("Сохранить");
    case VAL_SELECT_BUTTON: return QStringLiteral("Выбрать");
    case VAL_LOAD_BUTTON: return QStringLiteral("Загрузить");
    default: return QStringLiteral("OK");
    }
}

} // namespace

void setPopupObserver(PopupObserver o) {
    observer() = std::move(o);
}

// Queues the notice for the next pass of the event loop, by which time the dialog's exec() is
// running and the observer can act on it. The dialog is the timer's context, so a dialog destroyed
// first takes its notice with it.
void notifyPopupLater(const PopupInfo& info) {
    if (!observer())
        return;
    QObject* context = info.dialog ? static_cast<QObject*>(info.dialog) : QCoreApplication::instance();
    QTimer::singleShot(0, context, [info] {
        // A panel may be discarded between queuing and delivery, so its handle is looked up again.
        // The observer is tested again for the same reason: it may have been removed meanwhile.
        if (info.kind == PopupKind::Panel && !panel(info.panel))
            return;
        if (observer())
            observer()(info);
    });
}

} // namespace tk6v::ui::detail

using namespace tk6v::ui::detail;

extern "C" {

int MessagePopup(const char* title, const char* message) {
    if (!initialized())
        return UIENotInitialized;
    if (!title || !message)
        return UIEBadArgument;
    QMessageBox box(QMessageBox::NoIcon, fromCp1251(title), fromCp1251(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // Plain text keeps Qt from reading a message with angle brackets as markup.
    box.setTextFormat(Qt::PlainText);
    notifyPopupLater({PopupKind::Message, box.windowTitle(), box.text(), &box, 0});
    box.exec();
    return 0;
}

int FileSelectPopup(const char* defaultDirectory, const char* defaultFile, const char* fileTypeList, const char* title,
                    int buttonLabel, int restrictDirectory, int restrictExtension, int allowCancel,
                    int allowMakeDirectory, char* pathName) {
    if (!initialized())
        return UIENotInitialized;
    if (!defaultDirectory || !defaultFile || !fileTypeList || !title || !pathName)
        return UIEBadArgument;
    if (buttonLabel < VAL_OK_BUTTON || buttonLabel > VAL_LOAD_BUTTON)
        return UIEBadArgument;
    // From here on a cancelled choice leaves the caller an empty string. The argument errors above
    // return without touching the buffer.
    pathName[0] = '\0';
    const QString directory =
        fromCp1251(defaultDirectory).isEmpty() ? QDir::currentPath() : fromCp1251(defaultDirectory);
    const QString pattern = fromCp1251(defaultFile);
    QStringList patterns;
    for (const QString& pattern : fromCp1251(fileTypeList).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        patterns << pattern.trimmed();

    FileChooser chooser(QApplication::activeWindow(), fromCp1251(title), directory);
    // Qt's own dialog is built of ordinary widgets, so its name field and buttons can be driven
    // like those of any other window.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setOption(QFileDialog::ReadOnly, allowMakeDirectory == 0);
    // Only the load button insists on an existing file. The others also take a new name, which the
    // return value reports as VAL_NEW_FILE_SELECTED.
    chooser.setFileMode(buttonLabel == VAL_LOAD_BUTTON ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    chooser.setAcceptMode(buttonLabel == VAL_SAVE_BUTTON ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    chooser.setLabelText(QFileDialog::Accept, acceptLabel(buttonLabel));
    chooser.setWindowModality(Qt::ApplicationModal);
    QStringList filters;
    if (!patterns.isEmpty())
        filters << patterns.join(QLatin1Char(' '));
    if (!restrictExtension)
        filters << QStringLiteral("*");
    chooser.setNameFilters(filters);
    // A default file with an asterisk is a pattern, not a name: "run1.dat" is filled in, "*.dat"
    // is not.
    if (!pattern.contains(QLatin1Char('*')) && !pattern.isEmpty())
        chooser.selectFile(pattern);
    if (restrictDirectory) {
        // Sends the chooser back whenever another directory is entered. The comparison keeps the
        // return itself from starting another round.
        QObject::connect(&chooser, &QFileDialog::directoryEntered, &chooser, [&chooser, directory](const QString& d) {
            if (QDir(d) != QDir(directory))
                chooser.setDirectory(directory);
        });
    }
    // Cuts "*." off the first pattern: "*.txt" gives the suffix "txt", which Qt appends to a name
    // typed without one.
    if (restrictExtension && !patterns.isEmpty() && patterns.first().startsWith(QLatin1String("*.")))
        chooser.setDefaultSuffix(patterns.first().mid(2));
    int result = QDialog::Rejected;
    do {
        // Without a way out the chooser only ends with a file.
        notifyPopupLater({PopupKind::FileSelect, chooser.windowTitle(), QString(), &chooser, 0});
        result = chooser.exec();
    } while (result != QDialog::Accepted && !allowCancel);
    if (result != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return VAL_NO_FILE_SELECTED;
    const QString path = QDir::toNativeSeparators(chooser.selectedFiles().first());
    // Looked up before returning, because the caller may create the file right afterwards.
    const bool existed = QFileInfo::exists(path);
    copyOut(path, pathName, MAX_PATHNAME_LEN - 1);
    return existed ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
}

} // extern "C"
