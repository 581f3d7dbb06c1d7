#include "tools/tk6v-records/certificate.h"

#include <QBuffer>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/os/shared_file.h"

namespace tk6v::recordstool {

namespace {

constexpr int kDpi = 300;
constexpr double kMargin = 15.0; // mm on every side
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const QColor kChannelColors[records::kChannels] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                                   QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd)};

double mm(double v) {
    return v * kDpi / 25.4;
}
QString u(const std::string& s) {
    return QString::fromStdString(s);
}

QString fixed(const char* format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return QString::fromLatin1(text);
}

// Lays out lines, tables and plots top to bottom, starting a new sheet when
// the next piece does not fit.
class Sheet {
public:
    Sheet(QPdfWriter& writer, QPainter& painter, QString family, QString footer)
        : writer_(writer), painter_(painter), family_(std::move(family)), footer_(std::move(footer)) {
        width_ = painter_.viewport().width();
        height_ = painter_.viewport().height() - mm(8); // the footer's line below
        drawFooter();
    }

    double width() const { return width_; }

    QFont font(double points, bool bold = false) const {
        QFont f(family_);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }

    void need(double h) {
        if (y_ + h <= height_)
            return;
        writer_.newPage();
        ++page_;
        y_ = 0;
        drawFooter();
    }

    void gap(double millimetres) { y_ += mm(millimetres); }

    void line(const QString& text, double points, bool bold = false, Qt::Alignment align = Qt::AlignLeft) {
        painter_.setFont(font(points, bold));
        const QFontMetricsF metrics(painter_.font());
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, width_, 1e6), Qt::TextWordWrap | align, text);
        need(bounds.height());
        painter_.setPen(Qt::black);
        painter_.drawText(QRectF(0, y_, width_, bounds.height()), Qt::TextWordWrap | align, text);
        y_ += bounds.height();
    }

    // widths in mm; the first row is the heading, shaded.
    void table(const std::vector<double>& widths, const std::vector<QStringList>& rows, double points) {
        painter_.setFont(font(points));
        const double rowHeight = QFontMetricsF(painter_.font()).height() * 1.35;
        bool heading = true;
        for (const QStringList& row : rows) {
            need(rowHeight);
            double x = 0;
            for (int i = 0; i < row.size() && i < static_cast<int>(widths.size()); ++i) {
                const QRectF cell(x, y_, mm(widths[i]), rowHeight);
                if (heading)
                    painter_.fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
                painter_.setPen(QPen(Qt::black, mm(0.15)));
                painter_.drawRect(cell);
                painter_.setFont(font(points, heading));
                painter_.drawText(cell.adjusted(mm(0.8), 0, -mm(0.8), 0), Qt::AlignVCenter | Qt::AlignLeft, row[i]);
                x += mm(widths[i]);
            }
            y_ += rowHeight;
            heading = false;
        }
    }

    // A plot box of w x h mm at column x (mm) of the current row; call row() after the row.
    QRectF box(double xMm, double wMm, double hMm) {
        need(mm(hMm));
        return QRectF(mm(xMm), y_, mm(wMm), mm(hMm));
    }
    void advance(double hMm) { y_ += mm(hMm); }

    // "role: ______ / ______  дата ______" with what goes on each line under it.
    void signature(const QString& role) {
        need(mm(16));
        const double base = y_ + mm(7);
        painter_.setPen(Qt::black);
        painter_.setFont(font(9));
        painter_.drawText(QRectF(0, y_, mm(44), mm(8)), Qt::AlignLeft | Qt::AlignBottom, role + ":");
        struct Blank {
            double from, to;
            const char* caption;
        };
        for (const Blank& b :
             {Blank{46, 96, "подпись"}, Blank{100, 150, "фамилия, инициалы"}, Blank{156, 180, "дата"}}) {
            painter_.setPen(QPen(Qt::black, mm(0.2)));
            painter_.drawLine(QPointF(mm(b.from), base), QPointF(mm(b.to), base));
            painter_.setFont(font(6));
            painter_.drawText(QRectF(mm(b.from), base + mm(0.5), mm(b.to - b.from), mm(3)),
                              Qt::AlignHCenter | Qt::AlignTop, QString::fromUtf8(b.caption));
        }
        y_ += mm(16);
    }

private:
    void drawFooter() {
        painter_.setFont(font(7));
        painter_.setPen(Qt::darkGray);
        painter_.drawText(QRectF(0, height_ + mm(3), width_, mm(5)), Qt::AlignRight | Qt::AlignVCenter,
                          footer_ + QStringLiteral(", лист %1").arg(page_));
        painter_.setPen(Qt::black);
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    QString family_;
    QString footer_;
    double width_ = 0;
    double height_ = 0;
    double y_ = 0;
    int page_ = 1;
};

QStringList coefficientRow(const records::CoefficientImage& image, int row) {
    QStringList cells{QString::fromUtf8(coefficientRowLabel(row))};
    for (int c = 0; c < records::kChannels; ++c)
        cells << fixed("%.7e", gainInRow(image, c, row));
    return cells;
}

void coefficientTable(Sheet& sheet, const QString& title, const records::CoefficientImage* image) {
    sheet.gap(2);
    sheet.line(title, 9, true);
    if (image == nullptr) {
        sheet.line(QStringLiteral("не записывались в этом сеансе"), 8);
        return;
    }
    std::vector<QStringList> rows{{QStringLiteral("точка"), QStringLiteral("канал 1"), QStringLiteral("канал 2"),
                                   QStringLiteral("канал 3"), QStringLiteral("канал 4")}};
    for (int row = 0; row < kCoefficientRows; ++row)
        rows.push_back(coefficientRow(*image, row));
    sheet.table({24, 39, 39, 39, 39}, rows, 8);
}

void asFoundBlank(Sheet& sheet) {
    sheet.gap(2);
    sheet.line(QStringLiteral("Коэффициенты усиления до калибровки (как найдены)"), 9, true);
    sheet.line(QString::fromUtf8(kBlankEeprom), 8);
}

QString stageName(records::Stage stage) {
    return stage == records::Stage::AsLeft ? QStringLiteral("после калибр.") : QStringLiteral("до калибр.");
}

void resultsTable(Sheet& sheet, const SessionView& view) {
    sheet.gap(3);
    sheet.line(QStringLiteral("Результаты измерений"), 10, true);
    if (view.blocks.empty()) {
        sheet.line(QStringLiteral("измерения в этом сеансе не проводились"), 8);
        return;
    }
    std::vector<QStringList> rows{{QStringLiteral("блок"), QStringLiteral("диапазон"), QStringLiteral("этап"),
                                   QStringLiteral("канал"), QStringLiteral("Un, В"), QStringLiteral("Ux, В"),
                                   QStringLiteral("dUs, В"), QStringLiteral("dUmax, В"), QStringLiteral("Axs"),
                                   QStringLiteral("Axmax"), QStringLiteral("An"), QStringLiteral("результат")}};
    int number = 0;
    for (const BlockView& b : view.blocks) {
        ++number;
        for (int c = 0; c < records::kChannels; ++c) {
            QStringList row{QString::number(number), QString::fromUtf8(records::rangeName(b.block.rangeCode)),
                            stageName(b.stage), QString::number(c + 1)};
            for (const std::string& figure : protocolFigures(b.block.channels[c]))
                row << u(figure);
            row << QString::fromUtf8(records::verdictText(b.block.channels[c].pass));
            rows.push_back(row);
        }
    }
    sheet.table({9, 15, 19, 10, 20, 20, 13, 17, 13, 13, 13, 18}, rows, 6.5);
}

// One block's readings against its band Un ± permissible error.
void plotBlock(QPainter& p, const Sheet& sheet, const QRectF& box, const BlockView& b, int number) {
    const auto& block = b.block;
    const double un = block.applied;
    double band = 0;
    for (double e : block.permErr)
        band = std::max(band, std::abs(e));
    double low = un - 1.5 * band;
    double high = un + 1.5 * band;
    for (double v : block.readings)
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    if (!(high > low)) {
        low = un - 1;
        high = un + 1;
    }
    const double span = high - low;
    low -= 0.05 * span;
    high += 0.05 * span;

    p.setFont(sheet.font(7, true));
    const double titleHeight = mm(5);
    p.drawText(QRectF(box.left(), box.top(), box.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Блок %1: %2, Un = %3 В, допуск ± %4 В, %5")
                   .arg(number)
                   .arg(QString::fromUtf8(records::rangeName(block.rangeCode)))
                   .arg(fixed("%.6g", un))
                   .arg(fixed("%.4g", band))
                   .arg(stageName(b.stage)));
    const QRectF area(box.left() + mm(17), box.top() + titleHeight + mm(1), box.width() - mm(19),
                      box.height() - titleHeight - mm(9));
    auto yOf = [&](double v) { return area.bottom() - (v - low) / (high - low) * area.height(); };
    const std::size_t samples = block.readings.size() / records::kChannels;
    auto xOf = [&](std::size_t i) {
        return area.left() +
               (samples > 1 ? static_cast<double>(i) / static_cast<double>(samples - 1) : 0.5) * area.width();
    };

    p.fillRect(QRectF(QPointF(area.left(), yOf(un + band)), QPointF(area.right(), yOf(un - band))),
               QColor(0xd9, 0xf2, 0xd9));
    p.setPen(QPen(QColor(0x40, 0x90, 0x40), mm(0.2), Qt::DashLine));
    for (double v : {un - band, un + band})
        p.drawLine(QPointF(area.left(), yOf(v)), QPointF(area.right(), yOf(v)));
    p.setPen(QPen(Qt::darkGray, mm(0.2)));
    p.drawLine(QPointF(area.left(), yOf(un)), QPointF(area.right(), yOf(un)));

    for (int c = 0; c < records::kChannels; ++c) {
        QPainterPath path;
        bool started = false;
        for (std::size_t i = 0; i < samples; ++i) {
            const double v = block.readings[i * records::kChannels + c];
            if (!std::isfinite(v)) {
                started = false;
                continue;
            }
            const QPointF point(xOf(i), yOf(v));
            if (started)
                path.lineTo(point);
            else
                path.moveTo(point);
            started = true;
        }
        p.setPen(QPen(kChannelColors[c], mm(0.25)));
        p.drawPath(path);
    }
    p.setPen(QPen(Qt::black, mm(0.2)));
    p.drawRect(area);

    p.setFont(sheet.font(6));
    for (double v : {un - band, un, un + band})
        p.drawText(QRectF(box.left(), yOf(v) - mm(2), mm(16), mm(4)), Qt::AlignRight | Qt::AlignVCenter,
                   fixed("%.6g", v));
    p.drawText(QRectF(area.left(), area.bottom() + mm(0.5), mm(10), mm(3.5)), Qt::AlignLeft, QStringLiteral("1"));
    p.drawText(QRectF(area.right() - mm(10), area.bottom() + mm(0.5), mm(10), mm(3.5)), Qt::AlignRight,
               QString::number(samples));
    double x = area.left() + mm(4);
    for (int c = 0; c < records::kChannels; ++c) {
        p.setPen(QPen(kChannelColors[c], mm(0.5)));
        p.drawLine(QPointF(x, area.bottom() + mm(5.5)), QPointF(x + mm(4), area.bottom() + mm(5.5)));
        p.setPen(Qt::black);
        p.drawText(QRectF(x + mm(5), area.bottom() + mm(3.8), mm(12), mm(3.5)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("канал %1").arg(c + 1));
        x += mm(16);
    }
}

void plots(Sheet& sheet, QPainter& painter, const SessionView& view) {
    if (view.blocks.empty())
        return;
    sheet.gap(3);
    sheet.line(QStringLiteral("Показания блоков и допуск Un ± допускаемая погрешность"), 10, true);
    constexpr double kWidth = 88, kHeight = 62, kGap = 4;
    for (std::size_t i = 0; i < view.blocks.size(); i += 2) {
        for (std::size_t k = i; k < std::min(i + 2, view.blocks.size()); ++k) {
            const QRectF box = sheet.box((k - i) * (kWidth + kGap), kWidth, kHeight);
            plotBlock(painter, sheet, box, view.blocks[k], static_cast<int>(k + 1));
        }
        sheet.advance(kHeight + 2);
    }
}

void checks(Sheet& sheet, const SessionView& view) {
    sheet.gap(3);
    sheet.line(QStringLiteral("Самоконтроль и проверки по ТУ"), 10, true);
    if (view.selfTests.empty() && view.checks.empty())
        sheet.line(QStringLiteral("не проводились"), 8);
    for (const auto& [code, text] : view.selfTests)
        sheet.line(QStringLiteral("Самоконтроль: результат %1, %2").arg(code).arg(u(text).trimmed()), 8);
    for (const records::CheckSection& c : view.checks) {
        sheet.gap(1.5);
        sheet.line(QStringLiteral("Проверка %1: %2").arg(c.kind).arg(u(c.title)), 8, true);
        for (const records::Entry& e : c.entries)
            sheet.line(QStringLiteral("    введено: %1 = %2").arg(u(e.name), u(e.value)), 8);
        for (const records::Entry& e : c.measured)
            sheet.line(QStringLiteral("    измерено: %1 = %2").arg(u(e.name), u(e.value)), 8);
    }
}

QString conclusion(const SessionView& view) {
    const QString judgement = u(judgementOf(view.state));
    return view.state.verdict ? QStringLiteral("Заключение: %1 (блоков: %2).").arg(judgement).arg(view.state.judged)
                              : QStringLiteral("Заключение: %1.").arg(judgement);
}

// The chain's link of the session's last record: the history it was drawn
// from can be checked against the database with "tk6v-records verify".
void chainLine(Sheet& sheet, const SessionView& view) {
    sheet.gap(3);
    if (view.lastLink.empty()) {
        sheet.line(QStringLiteral("Записи сеанса сохранены до введения цепочки контрольных сумм."), 7);
        return;
    }
    sheet.line(QStringLiteral("Контрольная сумма записей сеанса (SHA-256 цепочки, запись %1):").arg(view.lastRecordId),
               7);
    // In capitals: a drawn "ff" would become a ligature, and a copied hash another text.
    sheet.line(QString::fromStdString(view.lastLink).toUpper(), 7);
}

void signatures(Sheet& sheet) {
    sheet.gap(8);
    sheet.need(mm(34));
    for (const char* role : {"Калибровку выполнил", "Проверил"})
        sheet.signature(QString::fromUtf8(role));
}

QString loadFont(std::string& error) {
    const int regular = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
    QFontDatabase::addApplicationFont(QString::fromLatin1(kBoldFontFile));
    const QStringList families = regular < 0 ? QStringList{} : QFontDatabase::applicationFontFamilies(regular);
    if (families.isEmpty())
        error = std::string("the font ") + kFontFile + " cannot be loaded (Debian: fonts-dejavu-core)";
    return families.isEmpty() ? QString{} : families.front();
}

} // namespace

bool writeCertificate(const SessionView& view, const std::string& file, std::string& error) {
    const QString family = loadFont(error);
    if (family.isEmpty())
        return false;
    // Drawn in memory, then put in place whole: a full disk leaves no torn or
    // empty file behind.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    writer.setResolution(kDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Millimeter));
    const QString number = QString::number(view.session.id);
    writer.setTitle(QStringLiteral("Сертификат о калибровке № %1").arg(number));
    writer.setCreator(QStringLiteral("tk6v-records"));
    QPainter painter;
    if (!painter.begin(&writer)) {
        error = "cannot draw the certificate " + file;
        return false;
    }
    const auto& m = view.module.identity;
    const auto& s = view.session;
    Sheet sheet(writer, painter, family, QStringLiteral("Сертификат о калибровке № %1").arg(number));

    sheet.line(QStringLiteral("СЕРТИФИКАТ О КАЛИБРОВКЕ № %1").arg(number), 14, true, Qt::AlignHCenter);
    sheet.line(QStringLiteral("мезонинного модуля ТК6В, четырёхканального измерителя напряжения "
                              "(диапазоны 0,1 В, 1 В, 10 В)"),
               9, false, Qt::AlignHCenter);
    sheet.gap(4);
    const std::vector<QStringList> about = {
        {QStringLiteral("сведения"), QStringLiteral("значение")},
        {QStringLiteral("модуль"), u(moduleTitle(m))},
        {QStringLiteral("носитель"),
         QStringLiteral("%1; крейт %2, слот %3").arg(u(m.resource)).arg(m.crateLA).arg(m.slot)},
        {QStringLiteral("стенд"), u(view.module.bench)},
        {QStringLiteral("оператор"), u(s.stamp.user)},
        {QStringLiteral("начало сеанса"), u(readableTime(s.stamp.at))},
        {QStringLiteral("окончание сеанса"),
         s.closedAt.empty() ? QStringLiteral("не закрыт") : u(readableTime(s.closedAt))},
        {QStringLiteral("программа"), QStringLiteral("p_tk6v %1; библиотека vortk6v_math, CRC32 %2")
                                          .arg(u(s.stamp.programVersion), u(s.stamp.mathCrc))},
    };
    sheet.table({40, 140}, about, 8);
    if (view.asFoundSource == records::AsFoundSource::Driver)
        coefficientTable(sheet,
                         QStringLiteral("Коэффициенты усиления до калибровки (рабочий набор драйвера: "
                                        "EEPROM при открытии не прочитан)"),
                         &s.asFound);
    else if (!records::holdsCoefficients(s.asFound))
        asFoundBlank(sheet);
    else
        coefficientTable(sheet, QStringLiteral("Коэффициенты усиления до калибровки (как найдены в EEPROM)"),
                         &s.asFound);
    coefficientTable(sheet, QStringLiteral("Коэффициенты усиления после калибровки (как оставлены)"),
                     s.asLeft ? &*s.asLeft : nullptr);
    resultsTable(sheet, view);
    sheet.gap(2);
    sheet.line(conclusion(view), 9, true);
    plots(sheet, painter, view);
    checks(sheet, view);
    chainLine(sheet, view);
    signatures(sheet);
    painter.end();
    const QByteArray& bytes = pdf.data();
    return tk6v::os::replaceFile(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                 error);
}

} // namespace tk6v::recordstool
