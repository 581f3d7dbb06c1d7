// Message and file popups and panels installed as popups, answered as an
// operator would, while the program waits for them.

#include "tests/ui/ui_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tk6v::literals;

namespace tk6v::ui::testing {
namespace {

using op::PopupScript;

// The answer is queued before the popup opens, because MessagePopup returns only when it has been
// closed. The script also keeps what was shown, for the checks afterwards.
TEST_F(UiTest, AMessagePopupWaitsForItsOk) {
    PopupScript script;
    script.acknowledge();
    ASSERT_EQ(MessagePopup("ТК6В"_cp1251, "Инструмент не найден.\nПанель запускается в демо-режиме."_cp1251), 0);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].kind, detail::PopupKind::Message);
    EXPECT_EQ(script.shown()[0].title, "ТК6В"_cp1251);
    EXPECT_EQ(script.shown()[0].text, "Инструмент не найден.\nПанель запускается в демо-режиме."_cp1251);
    EXPECT_EQ(script.unanswered(), 0);
}

// With no answer queued the popup is still closed, so a test cannot hang on it. It is counted
// instead, and MessagePopup returns 0 all the same.
TEST_F(UiTest, APopupNobodyExpectedIsClosedAndCounted) {
    PopupScript script;
    ASSERT_EQ(MessagePopup("", "нет наших мезонинов на базе"_cp1251), 0);
    EXPECT_EQ(script.unanswered(), 1);
}

class FileChooser : public UiTest {
protected:
    // Starts with a text on purpose: after a cancel the path must be empty, which an array of
    // zeros would not prove.
    char path_[MAX_PATHNAME_LEN] = "stale";
    QTemporaryDir dir_;
    int choose() {
        return FileSelectPopup("", "*.log", "*.log", "Файл протокола"_cp1251, VAL_OK_BUTTON, 0, 0, 1, 1, path_);
    }
};

TEST_F(FileChooser, GivesTheChosenNewFileInWindows1251) {
    const QString file = dir_.filePath(QStringLiteral("протокол.log"));
    PopupScript script;
    script.chooseFile(file);
    // Nothing was created under this name, so the result is the one for a new file.
    EXPECT_EQ(choose(), VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(std::string(path_), tk6v::text::fromUtf8(file.toStdString()));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].title, "Файл протокола"_cp1251);
}

TEST_F(FileChooser, TellsAnExistingFileApart) {
    const QString file = dir_.filePath(QStringLiteral("tk6v.log"));
    QFile f(file);
    // Opening for writing creates the file on disk; that alone makes the result differ from the
    // test above.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    PopupScript script;
    script.chooseFile(file);
    EXPECT_EQ(choose(), VAL_EXISTING_FILE_SELECTED);
    // Compared without converting to Windows-1251, which holds as long as the whole path is ASCII.
    EXPECT_EQ(std::string(path_), file.toStdString());
}

TEST_F(FileChooser, CancelGivesNoFileAndAnEmptyPath) {
    PopupScript script;
    script.cancelFile();
    EXPECT_EQ(choose(), VAL_NO_FILE_SELECTED);
    EXPECT_STREQ(path_, "");
}

TEST_F(FileChooser, RefusesANameWithoutWindows1251BytesAndAsksAgain) {
    const QString bad = dir_.filePath(QStringLiteral("snow\u2603.log"));
    const QString good = dir_.filePath(QStringLiteral("good.log"));
    PopupScript script;
    // The answers are used up in order: the bad name, the OK of the message refusing it, then the
    // good name. This makes the three popups counted below, with the message in the middle.
    script.chooseFile(bad).acknowledge().chooseFile(good);
    EXPECT_EQ(choose(), VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(std::string(path_), good.toStdString());
    ASSERT_EQ(script.shown().size(), 3u);
    EXPECT_EQ(script.shown()[1].kind, detail::PopupKind::Message);
    EXPECT_EQ(script.unanswered(), 0);
}

TEST_F(FileChooser, RefusesAPathLongerThanItsBuffer) {
    const QString deep =
        dir_.filePath(QString(120, QLatin1Char('a')) + QLatin1Char('/') + QString(120, QLatin1Char('b')));
    // The directories really exist, so only the length of the path can be the reason for refusing
    // it. Below the temporary directory it already has 120 + 1 + 120 + 13 = 254 characters.
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString tooLong = deep + QStringLiteral("/protocol.log");
    const QString good = dir_.filePath(QStringLiteral("short.log"));
    PopupScript script;
    script.chooseFile(tooLong).acknowledge().chooseFile(good);
    EXPECT_EQ(choose(), VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(std::string(path_), good.toStdString());
}

// Global because the callbacks are plain functions and the test passes them no data; the set-up
// resets it for each test.
int confirmed = 0;

int entryOk(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT) {
        confirmed = 1;
        // Removing the popup hides it, and that is what ends the wait in waitFor. The flag is set
        // before, so it is valid when the wait returns.
        RemovePopup(0);
    }
    return 0;
}

// Leaves the wait in the same way but does not touch confirmed, the only difference a caller can
// see.
int entryCancel(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT)
        RemovePopup(0);
    return 0;
}

// The entry popups of the verification run: installed, waited for with the
// event loop, left with one of their two buttons.
class EntryPopup : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Replaces two entries of the recording table with callbacks that act. It has to be
        // registered before the panels load, since loading looks the names up.
        const auto bindings = recordingBindings(
            {CallbackBinding{"vpOk", entryOk, nullptr}, CallbackBinding{"CancelVP", entryCancel, nullptr}});
        ASSERT_EQ(RegisterCallbacks(bindings.data(), static_cast<int>(bindings.size())), 0);
        confirmed = 0;
        mp_ = load(MP);
        p2_ = load(P2);
        DisplayPanel(mp_);
    }
    void waitFor(int popup) {
        // Inside a helper an ASSERT leaves only the helper, not the test that called it.
        ASSERT_EQ(InstallPopup(popup), 0);
        waitWhileVisible(popup);
    }
    int mp_ = 0, p2_ = 0;
};

TEST_F(EntryPopup, OkTakesTheTypedValues) {
    PopupScript script;
    // Runs once the popup is up, while waitFor is waiting. It has to end with one of the two
    // buttons, because only they remove the popup.
    script.onPanel([](int panel) {
        EXPECT_TRUE(op::editCell(panel, P2_TABLE, 1, 2, QStringLiteral("500")));
        EXPECT_TRUE(op::editCell(panel, P2_TABLE, 3, 2, QStringLiteral("300")));
        EXPECT_TRUE(op::press(panel, P2_OK_2));
    });
    waitFor(p2_);
    EXPECT_EQ(confirmed, 1);
    // Table rows count from 1 and the array from 0, hence row - 1. Row 2 is not edited and must
    // keep its 0. The cells are read after the popup was removed, so its values outlive it.
    int r[4] = {};
    for (int row = 1; row <= 4; ++row)
        GetTableCellVal(p2_, P2_TABLE, MakePoint(2, row), &r[row - 1]);
    EXPECT_EQ(r[0], 500);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 300);
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].panel, p2_);
    EXPECT_EQ(GetActivePanel(), mp_);
}

// Tells runWithEntry which popup to open, as a plain function cannot capture the handle.
int waitedPopup = 0;

// A button whose callback waits for an entry popup, as the verification run does.
int runWithEntry(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT)
        return 0;
    // The wait runs an event loop inside the callback of the button, so the popup's own callbacks
    // arrive while this one has not returned.
    InstallPopup(waitedPopup);
    waitWhileVisible(waitedPopup);
    return 0;
}

TEST_F(EntryPopup, CanBeWaitedForInsideACallback) {
    waitedPopup = p2_;
    SetCtrlAttribute(mp_, MP_SELFTEST, ATTR_CALLBACK_FUNCTION_POINTER, runWithEntry);
    PopupScript script;
    script.onPanel([](int panel) {
        EXPECT_TRUE(op::editCell(panel, P2_TABLE, 4, 2, QStringLiteral("700")));
        EXPECT_TRUE(op::press(panel, P2_OK_2));
    });
    // The press returns only after the popup has been left, so the results can be checked straight
    // away.
    ASSERT_TRUE(op::press(mp_, MP_SELFTEST));
    EXPECT_EQ(confirmed, 1);
    int r = 0;
    GetTableCellVal(p2_, P2_TABLE, MakePoint(2, 4), &r);
    EXPECT_EQ(r, 700);
}

TEST_F(EntryPopup, CancelLeavesItUnconfirmed) {
    PopupScript script;
    script.onPanel([](int panel) { EXPECT_TRUE(op::press(panel, P2_COMMANDBUTTON_2)); });
    waitFor(p2_);
    EXPECT_EQ(confirmed, 0);
}

TEST_F(EntryPopup, TheMainPanelDoesNotReactMeanwhile) {
    PopupScript script;
    script.onPanel([this](int panel) {
        EXPECT_FALSE(op::press(mp_, MP_MP_EXIT));
        EXPECT_TRUE(op::press(panel, P2_OK_2));
    });
    waitFor(p2_);
    // The press on MP was refused, and the popup's OK goes to entryOk, which records nothing. An
    // entry here could therefore only come from the main panel.
    EXPECT_TRUE(eventsOf(EVENT_COMMIT).empty());
}

} // namespace
} // namespace tk6v::ui::testing
