/*
 * Builds a centred column of icon, texts and links, and supplies the static helpers that compose
 * the version line and the addresses. The constructor takes both link addresses once, disables a
 * button whose address is empty, and sends clicks through openLink(). openLink() filters the
 * address before anything is opened. The change log address is derived from the website address,
 * so one build setting decides both.
 */
#include "ui/settings/AboutPage.h"

#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/AppIcon.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A plain text button in the accent colour.
class LinkButton : public QAbstractButton {
public:
    LinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override
    {
        // The extra 2 pixels each way leave a margin of one pixel around the centred text.
        return QFontMetrics(T::font(11)).size(Qt::TextSingleLine, text()) + QSize(2, 2);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(T::font(11));
        QColor ink = T::gold();
        // Scales the alpha the theme colour already has, so a translucent accent fades in
        // proportion.
        if (!isEnabled())
            ink.setAlphaF(ink.alphaF() * 0.4f);
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The rule between the version and the summary: inset 30 on both sides.
class InsetRule : public QWidget {
public:
    explicit InsetRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A width of 400 gives a line of 340; below 60 the length is held at 0 instead of turning
        // negative.
        painter.fillRect(QRect(30, 0, std::max(0, width() - 60), 1), T::line());
    }
};

// The gap belongs to the widget below it. The layout's own spacing is 0, so these numbers are the
// whole distance.
void addCentred(QVBoxLayout* stack, QWidget* widget, int spaceAbove)
{
    stack->addSpacing(spaceAbove);
    stack->addWidget(widget, 0, Qt::AlignHCenter);
}

} // namespace

AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    const QIcon icon = sharedAppIcon();
    // Without an icon the label and its 18 points above are both left out, and the column begins
    // with the brand's gap.
    if (!icon.isNull()) {
        auto* picture = new QLabel(this);
        // Asking for the pixmap at the screen's pixel ratio keeps it sharp; the label stays 96 by
        // 96 in logical units.
        picture->setPixmap(icon.pixmap(QSize(96, 96), devicePixelRatioF()));
        picture->setFixedSize(96, 96);
        picture->setObjectName(QStringLiteral("aboutIcon"));
        addCentred(stack, picture, 18);
    }
    QLabel* brand = plainLabel(QStringLiteral("Velmora"), T::font(26, QFont::DemiBold), T::textCard2(), this);
    addCentred(stack, brand, 16);
    addCentred(stack, plainLabel(L(QStringLiteral("岚序 · 无损批量粗剪")), T::font(12), T::text3(), this), 4);
    QLabel* version = plainLabel(versionLine(QStringLiteral(VELMORA_VERSION), QStringLiteral(VELMORA_BUILD)),
                                 T::mono(10.5), T::text4(), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    addCentred(stack, version, 14);
    stack->addSpacing(18);
    stack->addWidget(new InsetRule(this));
    stack->addSpacing(18);
    addCentred(stack, plainLabel(L(QStringLiteral("只修剪时长，不重新编码")), T::font(12), T::text2(), this), 0);
    addCentred(stack,
               plainLabel(L(QStringLiteral("画面与声音保持原始数据，画质零损失")), T::font(11.5), T::text4(), this),
               7);

    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    // This stretch and its twin after the loop share the spare width equally, which centres the
    // buttons.
    links->addStretch(1);
    const std::pair<const char16_t*, QString> targets[] = {{u"官网", websiteAddress()},
                                                            {u"更新日志", changelogAddress()}};
    for (const auto& [title, address] : targets) {
        auto* button = new LinkButton(L(QString::fromUtf16(title)), this);
        button->setEnabled(!address.isEmpty());
        // The address is captured by value because the loop's array is gone when the click
        // arrives.
        connect(button, &QAbstractButton::clicked, this, [address] { openLink(address); });
        links->addWidget(button);
    }
    links->addStretch(1);
    stack->addSpacing(22);
    stack->addLayout(links);
    stack->addSpacing(12);
    // Takes the spare height, so the content stays at the top of a tall page.
    stack->addStretch(1);
}

QString AboutPage::versionLine(const QString& version, const QString& build)
{
    const QString dash = QStringLiteral("—");
    return Lf(QStringLiteral("版本 %@（%@）"), version.isEmpty() ? dash : version, build.isEmpty() ? dash : build);
}

QString AboutPage::websiteAddress()
{
    return QStringLiteral(VELMORA_WEBSITE);
}

QString AboutPage::changelogAddress()
{
    const QString site = websiteAddress();
    // Without a site there is no base to append to, and the empty result disables the change log
    // button.
    if (site.isEmpty())
        return {};
    // Drops one trailing slash before joining, so a site given with or without it yields the same
    // address.
    return (site.endsWith(u'/') ? site.chopped(1) : site) + QStringLiteral("/changelog.html");
}

bool AboutPage::openLink(const QString& address, const LinkOpener& opener)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return false;
    if (opener)
        opener(url);
    else
        QDesktopServices::openUrl(url);
    // True means the address was accepted and handed on, not that a browser opened it.
    return true;
}
