/*
 * Shows the list of shortcuts as read-only text: a constant table is turned into translated
 * sections, and each row is laid out as a title with its key caps. The table binds no keys, so it
 * must be edited by hand whenever a shortcut's real handling changes. Strings are made on each
 * call, which lets a newly built page follow the current language.
 */
#include "ui/settings/ShortcutsPage.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/SectionTitle.h"
#include "ui/settings/SettingsText.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace {

// An initializer_list does not own its elements. These two structs suit a constant table that
// lives as long as the process; one filled from temporaries in a function and kept would dangle.
struct RowSource {
    std::initializer_list<const char16_t*> keys;
    const char16_t* title;
};

struct SectionSource {
    const char16_t* title;
    std::initializer_list<RowSource> rows;
};

// clang-format off
const std::initializer_list<SectionSource> kSections = {
    {u"播放", {
        {{u"空格"}, u"播放 / 暂停"},
        {{u"Shift", u"空格"}, u"用另一种模式播放（整条 / 本段）"},
        {{u"M"}, u"切换整条 / 本段"},
        {{u"K"}, u"播放 / 暂停"},
        {{u"J"}, u"倒放 / 加速"},
        {{u"L"}, u"正放 / 加速"},
    }},
    {u"裁切", {
        {{u"Ctrl", u"K"}, u"在播放头处剪切"},
        {{u"I"}, u"设置入点"},
        {{u"O"}, u"设置出点"},
        {{u"Backspace"}, u"移除当前片段（可撤销）"},
        {{u"双击"}, u"播放这一段（点在缩略图条上）"},
    }},
    {u"逐帧", {
        {{u"←"}, u"上一帧"},
        {{u"→"}, u"下一帧"},
        {{u"Shift", u"←"}, u"后退 10 帧"},
        {{u"Shift", u"→"}, u"前进 10 帧"},
        {{u"Alt", u"←"}, u"上一个关键帧"},
        {{u"Alt", u"→"}, u"下一个关键帧"},
    }},
    {u"时间轴", {
        {{u"Ctrl", u"="}, u"放大时间轴"},
        {{u"Ctrl", u"-"}, u"缩小时间轴"},
        {{u"Ctrl", u"0"}, u"整段适配"},
        {{u"+", u"\u2212"}, u"放大 / 缩小（不用 Ctrl）"},
        {{u"1", u"\u2013", u"9"}, u"跳到第 N 段"},
        {{u"Ctrl", u"滚轮"}, u"以鼠标位置缩放"},
        {{u"滚轮"}, u"左右平移时间轴"},
        {{u"Ctrl", u"←"}, u"上一个切点"},
        {{u"Ctrl", u"→"}, u"下一个切点"},
        {{u"Home"}, u"到素材开头"},
        {{u"End"}, u"到素材结尾"},
        {{u"Esc"}, u"停止播放 / 取消拖拽"},
    }},
    {u"项目与导出", {
        {{u"Ctrl", u"O"}, u"导入视频 / 文件夹"},
        {{u"Ctrl", u"Shift", u"O"}, u"打开项目"},
        {{u"Ctrl", u"S"}, u"立即保存"},
        {{u"Ctrl", u"Shift", u"S"}, u"项目另存为"},
        {{u"Ctrl", u"E"}, u"导出当前片段"},
        {{u"Ctrl", u"Shift", u"E"}, u"批量导出全部"},
        {{u"Ctrl", u"Z"}, u"撤销"},
        {{u"Ctrl", u"Shift", u"Z"}, u"重做"},
    }},
};
// clang-format on

QFont capFont()
{
    return T::font(10.5, QFont::Medium);
}

} // namespace

std::vector<ShortcutsPage::Section> ShortcutsPage::shortcutSections()
{
    std::vector<Section> sections;
    for (const SectionSource& source : kSections) {
        // Section and row titles pass through L, while key names are taken as written, so a key
        // such as 空格 reads the same in every language.
        Section section{L(QString::fromUtf16(source.title)), {}};
        for (const RowSource& row : source.rows) {
            QStringList keys;
            for (const char16_t* key : row.keys)
                keys.append(QString::fromUtf16(key));
            section.rows.push_back({keys, L(QString::fromUtf16(row.title))});
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

ShortcutsPage::ShortcutsPage(QWidget* parent) : QWidget(parent)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(18);
    for (const Section& section : shortcutSections()) {
        auto* block = new QWidget(this);
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(7);
        column->addWidget(new SectionTitle(section.title, std::nullopt, block));
        for (const Row& row : section.rows) {
            auto* line = new QHBoxLayout;
            line->setContentsMargins(0, 2, 0, 2);
            line->setSpacing(8);
            line->addWidget(plainLabel(row.title, T::font(11.5), T::text2(), block));
            // The stretch pushes the caps to the right edge, so they line up there however long
            // the titles are.
            line->addStretch(1);
            auto* caps = new QHBoxLayout;
            caps->setSpacing(4);
            // Each entry gets a cap of its own, and nothing marks a chord apart from a range: Ctrl
            // with K gives two caps, while the row for 1 to 9 gives three, the dash being the
            // middle one.
            for (const QString& key : row.keys)
                caps->addWidget(new KeyCap(key, block));
            line->addLayout(caps);
            // The row's layout has no parent until this call; its labels and caps already belong
            // to the block.
            column->addLayout(line);
        }
        page->addWidget(block);
    }
    QLabel* note = settingstext::note(L(QStringLiteral("快捷键固定不可修改；鼠标操作同样可用。")), this);
    note->setContentsMargins(0, 2, 0, 0);
    page->addWidget(note);
}

KeyCap::KeyCap(const QString& text, QWidget* parent) : QWidget(parent), text_(text)
{
    // Fixed both ways, so a cap keeps its size hint and the row's stretch takes the spare width.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyCap::sizeHint() const
{
    // The 14 leaves 7 on either side of the centred text. A text 6 wide gives 20 and is raised to
    // the minimum of 22; one 25.3 wide gives 39.3, rounded up to 40.
    const double width = QFontMetricsF(capFont()).horizontalAdvance(text_) + 14;
    return QSize(int(std::ceil(std::max(22.0, width))), 20);
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-wide outline inside the widget, where it would otherwise
    // be cut at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.07f));
    painter.setPen(QPen(T::line(), 1));
    painter.drawRoundedRect(box, 5.5, 5.5);
    painter.setFont(capFont());
    painter.setPen(T::text2());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}
