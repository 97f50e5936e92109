/*
 * Builds the update controls once and afterwards only rewrites their state. User input goes
 * outward, the switch into the preferences and the button to the onCheck callback. Changes come
 * back through the signals of the preferences, the checker and the theme store, which all request
 * the same queued refresh. That refresh reads everything afresh, so no widget needs to know which
 * source changed.
 */
#include "ui/settings/UpdateSectionView.h"

#include "services/UpdateChecker.h"
#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/QueuedRefresh.h"
#include "ui/controls/SectionTitle.h"
#include "ui/controls/ToggleRow.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* smallLabel(QWidget* parent, double sizePoints)
{
    auto* label = new QLabel(parent);
    label->setFont(T::font(sizePoints));
    // Failure texts come from outside (a server's answer may end up in
    // one): never rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

UpdateSectionView::UpdateSectionView(PrefsStore& store, QWidget* parent)
    : UpdateSectionView(store, UpdateChecker::shared(), parent)
{
}

UpdateSectionView::UpdateSectionView(PrefsStore& store, UpdateChecker& checker, QWidget* parent)
    : QWidget(parent), store_(store), checker_(checker),
      queued_(std::make_unique<QueuedRefresh>(this, [this] { refresh(); }))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);

    stack->addWidget(new SectionTitle(L(QStringLiteral("更新")), std::nullopt, this));

    switch_ = new ToggleRow(L(QStringLiteral("启动时自动检查更新")), store_.prefs().checkUpdates, this);
    // Changes just this one field inside the store's update, leaving the other preferences as they
    // are.
    connect(switch_, &ToggleRow::toggled, this,
            [this](bool on) { store_.update([on](Prefs& prefs) { prefs.checkUpdates = on; }); });
    stack->addWidget(switch_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    button_ = new QPushButton(Lmenu(QStringLiteral("检查更新")), this);
    button_->setObjectName(QStringLiteral("updateCheckButton"));
    connect(button_, &QPushButton::clicked, this, [this] {
        // The callback is looked up at each press, so it may be assigned after construction.
        // Calling an empty std::function would throw, hence the test; without a callback a press
        // does nothing.
        if (onCheck)
            onCheck();
    });
    lastCheck_ = smallLabel(this, 10);
    // This label shares a row with the button and stays on one line, unlike the result and failure
    // texts below.
    lastCheck_->setWordWrap(false);
    actions->addWidget(button_, 0, Qt::AlignVCenter);
    actions->addWidget(lastCheck_, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    stack->addLayout(actions);

    result_ = smallLabel(this, 10);
    failure_ = smallLabel(this, 10);
    stack->addWidget(result_);
    stack->addWidget(failure_);

    // The order matters: refresh() colours notes_[0] and notes_[1] by position, so both must exist
    // before it first runs.
    for (const char16_t* note : {u"只读取一个公开的版本清单，不上传任何使用信息。", u"自动下载安装更新：即将支持"}) {
        QLabel* label = smallLabel(this, 9.5);
        label->setText(L(QString::fromUtf16(note)));
        notes_.append(label);
        stack->addWidget(label);
    }

    // The stores announce before they store; read once they have.
    connect(&store_, &PrefsStore::prefsChanged, this, [this] { queued_->request(); });
    connect(&checker_, &UpdateChecker::objectWillChange, this, [this] { queued_->request(); });
    connect(&ThemeStore::shared(), &ThemeStore::themeChanged, this, [this] { queued_->request(); });
    // Fills the labels and colours at once; until a signal arrives nothing else would.
    refresh();
}

// Defined here because destroying the unique_ptr needs the complete QueuedRefresh type, which the
// header only declares.
UpdateSectionView::~UpdateSectionView() = default;

QString UpdateSectionView::lastCheckText(const Prefs& prefs)
{
    if (!prefs.lastUpdateCheck)
        return L(QStringLiteral("尚未检查"));
    // The stored time is in seconds with a possible fraction, and Qt wants milliseconds: 1.5
    // becomes 1500.
    const QDateTime when =
        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(*prefs.lastUpdateCheck * 1000.0), Qt::LocalTime);
    return Lf(QStringLiteral("上次检查 %@"), when.toString(QStringLiteral("MM-dd HH:mm")));
}

void UpdateSectionView::refresh()
{
    const Prefs prefs = store_.prefs();
    switch_->setOn(prefs.checkUpdates);
    lastCheck_->setText(lastCheckText(prefs));

    const std::optional<QString>& result = checker_.manualResult();
    const std::optional<QString>& failure = checker_.lastError();
    result_->setText(result.value_or(QString()));
    // Hidden rather than merely empty, so the layout gives the label no row.
    result_->setVisible(result.has_value());
    // A manual check's own outcome says more than an older failure.
    failure_->setText(failure ? Lf(QStringLiteral("上次失败：%@"), *failure) : QString());
    failure_->setVisible(failure.has_value() && !result.has_value());
    // A check that could not try any address (none is configured) stamps no
    // time: "尚未检查" beside its outcome would say two things, and the
    // outcome is the one that is true.
    lastCheck_->setVisible(prefs.lastUpdateCheck.has_value() || (!result && !failure));

    // Colours are set on each refresh because a theme change arrives by this same path.
    for (QLabel* label : {lastCheck_, result_, failure_})
        setTextColour(*label, T::text3());
    setTextColour(*notes_[0], T::text4());
    QColor faint = T::text4();
    // Scales the theme's own alpha instead of replacing it, so a colour already at 0.6 drops to
    // 0.51.
    faint.setAlphaF(faint.alphaF() * 0.85f);
    setTextColour(*notes_[1], faint);
}
