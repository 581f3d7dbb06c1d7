#pragma once
// The widget behind a text box: display-only lines of text. The lines are
// kept apart from what is shown, so appending a line costs the same whether
// the box holds ten lines or a hundred thousand, and a repaint draws only the
// lines in view. The scroll bar counts lines: its value is the first line shown.

#include <QAbstractScrollArea>
#include <QString>

#include <vector>

namespace tk6v::ui::detail {

class LineBox final : public QAbstractScrollArea {
public:
    explicit LineBox(QWidget* parent);

    int lineCount() const { return static_cast<int>(lines_.size()); }
    const QString& line(int index) const { return lines_[static_cast<std::size_t>(index)]; }
    // Replaces every line with those of text; an empty text leaves no line.
    void setText(const QString& text);
    // Inserts the lines of text before line index; index lineCount() appends.
    void insertLines(int index, const QString& text);
    // Continues the last line with text, which may hold further lines.
    void appendText(const QString& text);

    int firstVisibleLine() const;
    void setFirstVisibleLine(int line);
    // Whole lines the box shows at its current size; at least 1.
    int visibleLines() const;
    // The selected lines as text, one line break between them; empty when none.
    QString selectedText() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void insertAt(std::size_t index, const QStringList& parts);
    void noteWidth(const QString& line);
    void updateScrollBars();
    int lineAt(int y) const;

    std::vector<QString> lines_;
    int widest_ = 0;  // pixels, of the widest line
    int anchor_ = -1; // selection: the lines from anchor_ to cursor_, both included
    int cursor_ = -1;
};

} // namespace tk6v::ui::detail
