/*
 * Shows finished exports as clickable rows in a scroll area without visible scroll bars.
 * setRecords replaces all rows, and a click passes the row's file path to onReveal if that is set.
 * Each row paints itself from its own copy of the record: a status symbol, the name, and the size
 * at the right.
 */
#include "ui/mainwindow/RecentExportsList.h"

#include "system/ByteCount.h"
#include "store/ThemeStore.h"
#include "ui/controls/Icons.h"
#include "ui/controls/ListScroller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double kPadY = 3;
constexpr double kSpacing = 6;
constexpr double kMinimumGap = 4;
constexpr double kSymbolPoints = 9;
constexpr double kNamePoints = 10.5;
constexpr double kSizePoints = 9.5;
constexpr int kTrailingRoom = 16;

} // namespace

RecentExportRow::RecentExportRow(const ExportRecord& record, QWidget* parent)
    : QAbstractButton(parent), record_(record)
{
    // paintEvent draws the name from record_, shortened to fit, and does not read this text.
    setText(record.name);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool RecentExportRow::showsSuccess() const
{
    // A file whose frames differ from the source was written, yet it is not
    // the cut the user asked for.
    return record_.ok && record_.verified;
}

QString RecentExportRow::symbolName() const
{
    // Symbol and colour both follow showsSuccess, so they cannot disagree: a file that was written
    // but not verified gets the triangle in gold.
    return showsSuccess() ? QStringLiteral("checkmark.circle") : QStringLiteral("exclamationmark.triangle");
}

QColor RecentExportRow::symbolColour() const
{
    return showsSuccess() ? T::teal() : T::gold();
}

QString RecentExportRow::sizeText() const
{
    return formatByteCount(record_.bytes);
}

QSize RecentExportRow::minimumSizeHint() const
{
    const double text = std::max(QFontMetricsF(T::font(kNamePoints)).height(), QFontMetricsF(T::mono(kSizePoints)).height());
    return QSize(40, int(std::ceil(text + kPadY * 2)));
}

QSize RecentExportRow::sizeHint() const
{
    return minimumSizeHint();
}

void RecentExportRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = icons::sideForFont(kSymbolPoints);
    icons::paint(painter, symbolName(), QRectF(0, (height() - side) / 2.0, side, side), symbolColour());

    const QString size = sizeText();
    const QFont sizeFont = T::mono(kSizePoints);
    // The size is measured first because it is shown in full; the name gets what remains.
    const double sizeWidth = QFontMetricsF(sizeFont).horizontalAdvance(size);
    painter.setFont(sizeFont);
    painter.setPen(T::text3());
    painter.drawText(QRectF(width() - sizeWidth - 1, 0, sizeWidth + 1, height()), Qt::AlignRight | Qt::AlignVCenter, size);

    const double nameLeft = side + kSpacing;
    // In a row 240 wide with a symbol of 10 and a size text of 40, the name starts at 16 and gets
    // 240 - 40 - 12 - 4 - 16 = 168. In a very narrow row this stops at 0 instead of going
    // negative.
    const double nameWidth = std::max(0.0, width() - sizeWidth - kSpacing * 2 - kMinimumGap - nameLeft);
    const QFont nameFont = T::font(kNamePoints);
    painter.setFont(nameFont);
    painter.setPen(T::text2());
    painter.drawText(QRectF(nameLeft, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(nameFont).elidedText(record_.name, Qt::ElideRight, nameWidth));
}

RecentExportsList::RecentExportsList(QWidget* parent)
    : QScrollArea(parent), content_(new QWidget), rowsLayout_(new QVBoxLayout(content_))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    // The column's panel colour shows through.
    viewport()->setAutoFillBackground(false);
    content_->setAutoFillBackground(false);
    rowsLayout_->setContentsMargins(0, 0, kTrailingRoom, 0);
    rowsLayout_->setSpacing(1);
    // The stretch stays the last item and takes up spare height, so a few rows sit at the top
    // instead of spreading out.
    rowsLayout_->addStretch(1);
    setWidget(content_);
    ListScroller::attach(this);
}

void RecentExportsList::setRecords(const QList<ExportRecord>& records)
{
    // The rows are gathered before the first is removed, since removing items shifts the layout's
    // indexes.
    const QList<RecentExportRow*> old = rows();
    for (RecentExportRow* row : old) {
        rowsLayout_->removeWidget(row);
        // Deletion waits for the event loop, because this may be called from a row's own click
        // through onReveal.
        row->deleteLater();
    }
    // Records beyond maximumRows are left out; the first ones in the list are kept.
    const qsizetype shown = std::min<qsizetype>(records.size(), maximumRows);
    for (qsizetype i = 0; i < shown; ++i) {
        auto* row = new RecentExportRow(records[i], content_);
        // The path is copied into the handler, so it stays valid after the caller's list is gone.
        const QString path = records[i].path;
        connect(row, &QAbstractButton::clicked, this, [this, path] {
            if (onReveal)
                onReveal(path);
        });
        // Only the stretch is left in the layout at this point, so index i puts each row after the
        // previous one and before the stretch.
        rowsLayout_->insertWidget(int(i), row);
    }
}

// Reads the rows from the layout in display order. The stretch has no widget, so the cast gives
// null and it is skipped.
QList<RecentExportRow*> RecentExportsList::rows() const
{
    QList<RecentExportRow*> list;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* row = qobject_cast<RecentExportRow*>(rowsLayout_->itemAt(i)->widget()))
            list.append(row);
    return list;
}
