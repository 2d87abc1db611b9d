#include "PdfPrint_unit.h"

#include "SafeFile_unit.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <numeric>

namespace {

// The sheet of the print templates, in points.
// A spreadsheet column `characters` digits wide, at 96 dots per inch.
constexpr double ColumnPoints(double characters) {
    return (characters * 7 + 5) * 0.75;
}
// The line's name, its code and the value; every further column.
constexpr double TemplateColumns[] = {60, 11, 16};
constexpr double FurtherColumn = 12;
constexpr double RowPoints = 12.75;
// Left 0.6", top 0.6", right 0.4", bottom 0.6".
const QMarginsF PageMargins(43.2, 43.2, 28.8, 43.2);
// The form begins in row 13, below the title block of rows 1 to 12.
constexpr int TitleBlockRows = 12;
constexpr double PaddingX = 2;
constexpr double PaddingY = 1;
constexpr double BorderPoints = 0.5;
// The page number stands in the last of the page's height.
constexpr double FooterPoints = 14;

struct TLayout {
    double unit = 1;  // device dots per point
    double scale = 1; // below 1 when the columns are wider than the page: all of it shrinks
    double width = 0; // of the printable area, in the painter's units
    double height = 0;
    QList<double> columns; // widths, in the painter's units
    QFont plain, bold, title, footer;
    QPaintDevice* device = nullptr;

    double points(double p) const { return p * unit; }
    double tableWidth() const { return std::accumulate(columns.begin(), columns.end(), 0.0); }
    double textHeight(const QFont& font, double width, int flags, const QString& text) const {
        if (text.isEmpty()) {
            return 0;
        }
        return QFontMetricsF(font, device)
            .boundingRect(QRectF(0, 0, width, 1e9), flags, text)
            .height();
    }
};

QFont PrintFont(double points, bool bold) {
    // The templates' face; the desktop gives its own sans serif face where Arial is missing.
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

TLayout MakeLayout(QPdfWriter& writer, int columns) {
    TLayout layout;
    layout.device = &writer;
    layout.unit = writer.resolution() / 72.0;
    layout.plain = PrintFont(10, false);
    layout.bold = PrintFont(10, true);
    layout.title = PrintFont(12, true);
    layout.footer = PrintFont(8, false);
    for (int c = 0; c < columns; ++c) {
        const double characters = c < 3 ? TemplateColumns[c] : FurtherColumn;
        layout.columns << layout.points(ColumnPoints(characters));
    }
    const double available = writer.width();
    const double natural = layout.tableWidth();
    if (natural > available) {
        // as the sheet is fitted to one page wide
        layout.scale = available / natural;
    } else if (!layout.columns.isEmpty()) {
        // the page's spare width goes to the line's name, which then wraps less
        layout.columns[0] += available - natural;
    }
    layout.width = available / layout.scale;
    layout.height = writer.height() / layout.scale;
    return layout;
}

int CellFlags(int column) {
    // the line's code and the value are centred, as in the templates
    const int horizontal = column == 1 || column == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    return horizontal | Qt::AlignTop | Qt::TextWordWrap;
}

QList<double> RowHeights(const TLayout& layout, const TPdfPrint& print) {
    QList<double> heights;
    heights.reserve(print.rows.size());
    for (const QStringList& row : print.rows) {
        double height = layout.points(RowPoints);
        for (int c = 0; c < layout.columns.size(); ++c) {
            const double inner = layout.columns[c] - 2 * layout.points(PaddingX);
            const double text = layout.textHeight(layout.plain, inner, CellFlags(c), row.value(c));
            height = std::max(height, text + 2 * layout.points(PaddingY));
        }
        heights << height;
    }
    return heights;
}

// One text of the title block: its sheet row and font.
struct TBlockLine {
    int row;
    QString text;
    const QFont* font;
    int flags;
};

QList<TBlockLine> BlockLines(const TLayout& layout, const TPdfPrint& print) {
    // The title is centred over the table, which is as wide as the page.
    const int left = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    return {{2, print.title, &layout.title, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap},
            {4, print.subtitle, &layout.bold, left},
            {7, print.organisation, &layout.plain, left},
            {9, print.header, &layout.bold, left}};
}

// Draws the title block (or only measures it, without a painter) and gives where the table
// begins.
double TitleBlock(QPainter* painter, const TLayout& layout, const TPdfPrint& print) {
    const double row = layout.points(RowPoints);
    double bottom = 0;
    for (const TBlockLine& line : BlockLines(layout, print)) {
        const double top = std::max((line.row - 1) * row, bottom);
        const double height =
            std::max(row, layout.textHeight(*line.font, layout.width, line.flags, line.text));
        if (painter != nullptr && !line.text.isEmpty()) {
            painter->setFont(*line.font);
            painter->drawText(QRectF(0, top, layout.width, height), line.flags, line.text);
        }
        bottom = top + height;
    }
    return std::max(TitleBlockRows * row, bottom + row);
}

void DrawRow(QPainter& painter, const TLayout& layout, const QStringList& texts, double top,
             double height) {
    double x = 0;
    for (int c = 0; c < layout.columns.size(); ++c) {
        const QRectF cell(x, top, layout.columns[c], height);
        painter.drawRect(cell);
        const QString text = texts.value(c);
        if (!text.isEmpty()) {
            const double px = layout.points(PaddingX);
            const double py = layout.points(PaddingY);
            painter.drawText(cell.adjusted(px, py, -px, -py), CellFlags(c), text);
        }
        x += layout.columns[c];
    }
}

// The rows of each page: [first, last) of the form's rows.
struct TPage {
    int first = 0;
    int last = 0;
};

QList<TPage> Paginate(const QList<double>& heights, int headRows, double tableTop,
                      double pageHeight, bool* repeatHead) {
    const int count = int(heights.size());
    const int head = std::clamp(headRows, 0, count);
    const double headHeight = std::accumulate(heights.begin(), heights.begin() + head, 0.0);
    // The head rows come again only where a further row fits below them.
    *repeatHead = head > 0 && head < count && tableTop + headHeight + heights[head] <= pageHeight;
    QList<TPage> pages;
    int r = 0;
    do {
        TPage page{r, r};
        const bool repeated = !pages.isEmpty() && *repeatHead && page.first >= head;
        double y = tableTop + (repeated ? headHeight : 0);
        // a row taller than a page stands alone on its page
        while (r < count && (r == page.first || y + heights[r] <= pageHeight)) {
            y += heights[r];
            ++r;
        }
        page.last = r;
        pages << page;
    } while (r < count);
    return pages;
}

// Paints every page of the print; gives the number of pages.
int PaintPages(QPdfWriter& writer, QPainter& painter, const TLayout& layout,
               const TPdfPrint& print) {
    const QList<double> heights = RowHeights(layout, print);
    const double tableTop = TitleBlock(nullptr, layout, print);
    const double pageHeight = layout.height - layout.points(FooterPoints);
    bool repeatHead = false;
    const QList<TPage> pages = Paginate(heights, print.headRows, tableTop, pageHeight, &repeatHead);
    const int head = std::clamp(print.headRows, 0, int(print.rows.size()));
    QPen border(Qt::black);
    border.setWidthF(layout.points(BorderPoints));
    for (int p = 0; p < pages.size(); ++p) {
        if (p > 0) {
            writer.newPage();
        }
        painter.setPen(border);
        TitleBlock(&painter, layout, print);
        painter.setFont(layout.plain);
        double y = tableTop;
        const auto draw = [&](int r) {
            DrawRow(painter, layout, print.rows[r], y, heights[r]);
            y += heights[r];
        };
        if (p > 0 && repeatHead && pages[p].first >= head) {
            for (int r = 0; r < head; ++r) {
                draw(r);
            }
        }
        for (int r = pages[p].first; r < pages[p].last; ++r) {
            draw(r);
        }
        if (pages.size() > 1) {
            painter.setFont(layout.footer);
            painter.drawText(QRectF(0, pageHeight, layout.width, layout.points(FooterPoints)),
                             Qt::AlignRight | Qt::AlignBottom,
                             QString("Страница %1 из %2").arg(p + 1).arg(pages.size()));
        }
    }
    return int(pages.size());
}

} // namespace

bool WritePdfPrint(const TPdfPrint& print, const QString& path, QString* reason, int* pages) {
    QByteArray document;
    int pageCount = 0;
    {
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         PageMargins, QPageLayout::Point));
        writer.setTitle(print.title);
        writer.setCreator(QStringLiteral("tabelix"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            *reason = QStringLiteral("не удается подготовить страницы");
            return false;
        }
        const TLayout layout = MakeLayout(writer, print.columns);
        painter.scale(layout.scale, layout.scale);
        pageCount = PaintPages(writer, painter, layout, print);
        painter.end(); // the document is complete only now
    }
    TSafeFile file(path);
    if (!file.create() || !file.write(document) || !file.commit()) {
        *reason = file.reason();
        return false;
    }
    if (pages != nullptr) {
        *pages = pageCount;
    }
    return true;
}
