/*
 * Builds the export settings top to bottom in the constructor and brings them in line with the
 * stored preferences in refresh(). A pick travels in a circle: the control's signal updates
 * PrefsStore, prefsChanged runs refresh(), and refresh() sets the controls. The destination rows,
 * their folders and the selected row all come from exportdestination and must be computed from the
 * same preferences. Chips are matched to their option tables by index, so table order and chip
 * order belong together.
 */
#include "ui/settings/ExportPage.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/controls/FieldFrame.h"
#include "ui/controls/Icons.h"
#include "ui/controls/OptionChip.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/SectionTitle.h"
#include "ui/controls/ToggleRow.h"
#include "ui/settings/ExportDestination.h"
#include "ui/settings/SettingsText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One chip: the value is what is stored and compared, the label is what is shown. Changing a value
// would leave preferences already stored under the old one without a selected chip.
struct Option {
    const char* value;
    const char16_t* label;
    // False for labels that are shown as written in every language, such as MP4.
    bool translated;
};

// refresh() pairs entry i with chip i, so the chips must be created in this order and without
// skipping an entry.
constexpr Option kContainers[] = {{"auto", u"自动", true}, {"mp4", u"MP4", false}, {"mov", u"MOV", false}};
constexpr Option kConflicts[] = {{"rename", u"自动加序号", true}, {"overwrite", u"覆盖", true}};

// The destination pop-up drawn flat: the chosen row's text and a chevron on
// the frame's faint ground; the list itself is the toolkit's.
class DestinationCombo : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Replaces the toolkit's drawing of the closed control entirely, so no style frame or arrow
    // appears.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = QColor::fromRgbF(0.86f, 0.86f, 0.86f);
        const double side = icons::sideForFont(9);
        painter.setFont(font());
        painter.setPen(ink);
        // Reserves the chevron's side plus a gap of 6. At a width of 200 and a side of 9 the text
        // gets 185 and the chevron starts at 191.
        const QRectF textBox(0, 0, width() - side - 6, height());
        // Eliding in the middle keeps both ends of a long folder name readable.
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(currentText(), Qt::ElideMiddle, int(textBox.width())));
        icons::paint(painter, QStringLiteral("chevron.down"), QRectF(width() - side, (height() - side) / 2, side, side),
                     ink);
    }
};

// Makes a titled block and returns its layout through column. The constructor reuses one column
// variable, so rows must be added before the next block() call redirects it.
QWidget* block(int spacing, const QString& title, QWidget* parent, QVBoxLayout** column)
{
    auto* widget = new QWidget(parent);
    *column = new QVBoxLayout(widget);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(spacing);
    (*column)->addWidget(new SectionTitle(title, std::nullopt, widget));
    return widget;
}

// Only translated labels go through L(); the others are used unchanged.
QString optionLabel(const Option& option)
{
    const QString label = QString::fromUtf16(option.label);
    return option.translated ? L(label) : label;
}

} // namespace

ExportPage::ExportPage(PrefsStore& prefs, folderchooser::Chooser chooser, QWidget* parent)
    : QWidget(parent), prefs_(prefs), chooser_(std::move(chooser))
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    QVBoxLayout* column = nullptr;

    // Where outputs go.
    QWidget* where = block(9, L(QStringLiteral("输出位置")), this, &column);
    auto* frame = new FieldFrame(where);
    frame->setFixedHeight(28);
    auto* frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(8, 0, 8, 0);
    // refresh() fills the rows at the end of the constructor; until then the chooser is empty.
    destination_ = new DestinationCombo(frame);
    destination_->setObjectName(QStringLiteral("destinationChooser"));
    destination_->setFrame(false);
    destination_->setFont(T::font(11.5));
    destination_->setCursor(Qt::PointingHandCursor);
    destination_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    frameRow->addWidget(destination_);
    // `activated` is the user's pick only, never a change made in code.
    connect(destination_, &QComboBox::activated, this, [this](int row) {
        // The row number is the combo's index, which matches because refresh() adds the rows in
        // the order of titles().
        exportdestination::select(prefs_, row, chooser_);
        // A cancelled chooser leaves the stored choice: show it again.
        refresh();
    });
    column->addWidget(frame);
    // Empty for now because its text depends on the destination; refresh() sets it.
    destinationNote_ = settingstext::note(QString(), where);
    column->addWidget(destinationNote_);
    page->addWidget(where);

    // Container and name conflicts.
    QWidget* format = block(9, L(QStringLiteral("输出格式")), this, &column);
    auto* containers = new QHBoxLayout;
    containers->setSpacing(6);
    for (const Option& option : kContainers) {
        auto* chip = new OptionChip(optionLabel(option), 11.5, 14, 26, format);
        // A copy made per chip and captured by value, so the handler does not refer to the loop's
        // variables.
        const QString value = QString::fromLatin1(option.value);
        // The handler only stores the value; the chip's selected look is set in refresh() from the
        // stored preference.
        connect(chip, &QAbstractButton::clicked, this,
                [this, value] { prefs_.update([&value](Prefs& prefs) { prefs.outputContainer = value; }); });
        containers->addWidget(chip);
        containerChips_.append(chip);
    }
    // Takes the spare width, so the chips stay together on the left.
    containers->addStretch(1);
    column->addLayout(containers);
    containerNote_ = settingstext::note(QString(), format);
    column->addWidget(containerNote_);
    auto* conflicts = new QHBoxLayout;
    conflicts->setSpacing(6);
    conflicts->addWidget(plainLabel(L(QStringLiteral("同名文件")), T::font(10.5), T::text4(), format));
    for (const Option& option : kConflicts) {
        auto* chip = new OptionChip(optionLabel(option), 10.5, 10, 22, format);
        const QString value = QString::fromLatin1(option.value);
        connect(chip, &QAbstractButton::clicked, this,
                [this, value] { prefs_.update([&value](Prefs& prefs) { prefs.nameConflict = value; }); });
        conflicts->addWidget(chip);
        conflictChips_.append(chip);
    }
    conflicts->addStretch(1);
    column->addLayout(conflicts);
    // Starts with the stored value; later changes arrive through refresh().
    keepDate_ = new ToggleRow(L(QStringLiteral("保留拍摄时间")), prefs.prefs().preserveCreationDate, format);
    connect(keepDate_, &ToggleRow::toggled, this,
            [this](bool on) { prefs_.update([on](Prefs& prefs) { prefs.preserveCreationDate = on; }); });
    column->addWidget(keepDate_);
    column->addWidget(
        settingstext::note(L(QStringLiteral("导出文件的拍摄日期与原片一致；关闭后使用导出时间。")), format));
    page->addWidget(format);

    // The pixel check.
    QWidget* verify = block(9, L(QStringLiteral("校验")), this, &column);
    verify_ = new ToggleRow(L(QStringLiteral("导出后逐像素校验")), prefs.prefs().verifyAfterExport, verify);
    connect(verify_, &ToggleRow::toggled, this,
            [this](bool on) { prefs_.update([on](Prefs& prefs) { prefs.verifyAfterExport = on; }); });
    column->addWidget(verify_);
    column->addWidget(settingstext::note(
        L(QStringLiteral("逐个解码比对首帧，确认没有重编码。批量很大时可关掉提速。")), verify));
    page->addWidget(verify);

    // What can be cut.
    QWidget* formats = block(6, L(QStringLiteral("支持的格式")), this, &column);
    // Adds 6 above this block on top of the page spacing of 16, setting the reference list 22
    // apart from the settings.
    formats->setContentsMargins(0, 6, 0, 0);
    column->addWidget(plainLabel(QStringLiteral("MP4 / MOV / M4V / MTS"), T::mono(10), T::text3(), formats));
    column->addWidget(
        settingstext::note(L(QStringLiteral("H.264 / HEVC（含 10bit）/ ProRes · 无损剪切，不重新编码")), formats));
    column->addWidget(settingstext::note(
        L(QStringLiteral("不支持：MKV / AVI / WebM、MPEG-2 / DV 等无法无损转封装的编码")), formats));
    page->addWidget(formats);

    // Also covers preferences changed elsewhere, so the page follows the store while it is open.
    connect(&prefs_, &PrefsStore::prefsChanged, this, &ExportPage::refresh);
    // The first fill. It must come last, since refresh() uses the chooser, the notes, both chip
    // lists and both toggles.
    refresh();
}

void ExportPage::refresh()
{
    // A single copy, so all the controls are set from one state of the preferences.
    const Prefs prefs = prefs_.prefs();
    const QStringList titles = exportdestination::titles(prefs);
    QStringList shown;
    for (int i = 0; i < destination_->count(); ++i)
        shown.append(destination_->itemText(i));
    // The rows are rebuilt only when a title differs, which spares the list on changes that
    // concern other controls.
    if (shown != titles) {
        // Rows are told apart by position: two folders of the same name are
        // two rows, each with its full path as its tip.
        const QSignalBlocker quiet(destination_);
        destination_->clear();
        const QStringList folders = exportdestination::listedFolders(prefs);
        for (qsizetype i = 0; i < titles.size(); ++i) {
            destination_->addItem(titles.at(i));
            // Row 0 and the last row have no folder. With two folders there are four rows, and
            // rows 1 and 2 take folders 0 and 1 as tips.
            if (i >= 1 && i <= folders.size())
                destination_->setItemData(int(i), folders.at(i - 1), Qt::ToolTipRole);
        }
    }
    // The upper bound keeps the index within the rows the combo really holds.
    const int row = std::min(exportdestination::selection(prefs), destination_->count() - 1);
    // Also puts the stored row back after a cancelled chooser, when the combo still stands on its
    // last row.
    if (destination_->currentIndex() != row) {
        const QSignalBlocker quiet(destination_);
        destination_->setCurrentIndex(row);
    }
    // folderInEffect() decides, not the mode alone, so folder mode with an empty folder shows the
    // next-to-source text.
    destinationNote_->setText(exportdestination::folderInEffect(prefs)
                                  ? L(QStringLiteral("成品会导出到这个文件夹，原文件不动。"))
                                  : L(QStringLiteral("成品和原片放在一起，方便对照；不会覆盖原文件。")));
    // Each chip compares itself with the stored value, so a value absent from the table leaves
    // them all unselected.
    for (qsizetype i = 0; i < containerChips_.size(); ++i)
        containerChips_[i]->setSelected(prefs.outputContainer == QLatin1String(kContainers[i].value));
    containerNote_->setText(exportdestination::containerNote(prefs));
    for (qsizetype i = 0; i < conflictChips_.size(); ++i)
        conflictChips_[i]->setSelected(prefs.nameConflict == QLatin1String(kConflicts[i].value));
    keepDate_->setOn(prefs.preserveCreationDate);
    verify_->setOn(prefs.verifyAfterExport);
}
