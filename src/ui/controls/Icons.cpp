/*
 * Turns symbol names into tinted pictures. A name is looked up in a table of SVG shapes, the row
 * is wrapped into a small SVG document, and that is rendered in black at the needed pixel size and
 * cached as a mask. A copy of the mask is then filled with the wanted colour. Drawing into a
 * painter and making a pixmap share these steps and differ in how they size and hand over the
 * result. The mask cache is shared by all calls and has no lock, so calls belong on one thread.
 */
#include "ui/controls/Icons.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace icons {
namespace {

// The base look of a row: outlined with a pen 1.8 grid units wide, or filled without an outline.
// The pen scales with the symbol, so at 16 pixels it is 1.8 × 16 / 24 = 1.2 pixels wide.
enum class Style { stroke, fill };

struct Symbol {
    // Serves as the lookup key and as part of the mask's cache key, so it must be unique in the
    // table and plain Latin-1.
    const char* name;
    Style style;
    // SVG shapes on a 24 × 24 grid. Shapes take the row's style; a shape
    // may set its own fill or stroke to "currentColor" (or "none").
    const char* shapes;
};

// clang-format off
constexpr Symbol kSymbols[] = {
    {"scissors", Style::stroke,
     R"(<circle cx="6" cy="6.5" r="2.8"/><circle cx="6" cy="17.5" r="2.8"/>)"
     R"(<path d="M8.2 8.2 20 19M8.2 15.8 20 5"/>)"},
    {"chevron.down", Style::stroke, R"(<path d="M6 9.5l6 6 6-6"/>)"},
    {"chevron.up", Style::stroke, R"(<path d="M6 14.5l6-6 6 6"/>)"},
    {"chevron.left", Style::stroke, R"(<path d="M14.5 6l-6 6 6 6"/>)"},
    {"chevron.right", Style::stroke, R"(<path d="M9.5 6l6 6-6 6"/>)"},
    {"plus", Style::stroke, R"(<path d="M12 5v14M5 12h14"/>)"},
    {"minus", Style::stroke, R"(<path d="M5 12h14"/>)"},
    {"xmark", Style::stroke, R"(<path d="M6 6l12 12M18 6 6 18"/>)"},
    {"checkmark", Style::stroke, R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)"},
    {"arrow.down.to.line", Style::stroke, R"(<path d="M12 3.5v12M6.5 10.5l5.5 5.5 5.5-5.5M5 20.5h14"/>)"},
    {"arrow.up.left.and.arrow.down.right", Style::stroke,
     R"(<path d="M4 10V4h6M4 4l6.5 6.5M20 14v6h-6M20 20l-6.5-6.5"/>)"},
    {"checkmark.seal", Style::stroke,
     R"(<path d="M12 2.8l2.3 1.7 2.8-.2.9 2.7 2.4 1.5-.9 2.7.9 2.7-2.4 1.5-.9 2.7-2.8-.2L12 21.2l-2.3-1.7-2.8.2-.9-2.7-2.4-1.5.9-2.7-.9-2.7 2.4-1.5.9-2.7 2.8.2z"/>)"
     R"(<path d="M8.5 12.2l2.4 2.4 4.6-4.8"/>)"},
    {"text.line.first.and.arrowtriangle.forward", Style::stroke,
     R"(<path d="M3.5 6h11M3.5 12h11M3.5 18h8"/><path d="M17 8.5v7l5-3.5z" fill="currentColor" stroke="none"/>)"},
    {"magnifyingglass", Style::stroke, R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5.5 5.5"/>)"},
    {"plus.magnifyingglass", Style::stroke,
     R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5.5 5.5M10.5 7.5v6M7.5 10.5h6"/>)"},
    {"minus.magnifyingglass", Style::stroke, R"(<circle cx="10.5" cy="10.5" r="6"/><path d="M15 15l5.5 5.5M7.5 10.5h6"/>)"},
    {"arrow.uturn.backward", Style::stroke, R"(<path d="M9 5.5 4.5 10 9 14.5"/><path d="M4.5 10h10a5 5 0 0 1 0 10h-3"/>)"},
    {"arrow.uturn.forward", Style::stroke, R"(<path d="M15 5.5l4.5 4.5-4.5 4.5"/><path d="M19.5 10h-10a5 5 0 0 0 0 10h3"/>)"},
    {"arrow.left.and.right", Style::stroke, R"(<path d="M3.5 12h17M7.5 8l-4 4 4 4M16.5 8l4 4-4 4"/>)"},
    {"film", Style::stroke,
     R"(<rect x="3.5" y="4" width="17" height="16" rx="2"/><path d="M7.5 4v16M16.5 4v16M3.5 8h4M3.5 12h4M3.5 16h4M16.5 8h4M16.5 12h4M16.5 16h4"/>)"},
    {"camera", Style::stroke,
     R"(<path d="M3.5 8.5a2 2 0 0 1 2-2h2.5l1.5-2.5h5l1.5 2.5h2.5a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-13a2 2 0 0 1-2-2z"/><circle cx="12" cy="13" r="3.5"/>)"},
    {"folder", Style::stroke, R"(<path d="M3.5 6.5a1.5 1.5 0 0 1 1.5-1.5h4.5l2 2.5H19a1.5 1.5 0 0 1 1.5 1.5v8.5A1.5 1.5 0 0 1 19 19H5a1.5 1.5 0 0 1-1.5-1.5z"/>)"},
    {"trash", Style::stroke, R"(<path d="M4.5 6.5h15M9.5 6.5V4.5h5v2M6.5 6.5l1 13h9l1-13M10 10v6.5M14 10v6.5"/>)"},
    {"gearshape", Style::stroke,
     R"(<circle cx="12" cy="12" r="3"/><path d="M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1M5.6 18.4l2.1-2.1M16.3 7.7l2.1-2.1"/>)"},
    {"play.fill", Style::fill, R"(<path d="M7 4.5v15a.8.8 0 0 0 1.2.7l12.3-7.5a.8.8 0 0 0 0-1.4L8.2 3.8A.8.8 0 0 0 7 4.5z"/>)"},
    {"pause.fill", Style::fill, R"(<rect x="6" y="4.5" width="4" height="15" rx="1"/><rect x="14" y="4.5" width="4" height="15" rx="1"/>)"},
    {"stop.fill", Style::fill, R"(<rect x="5.5" y="5.5" width="13" height="13" rx="1.8"/>)"},
    {"backward.end.fill", Style::fill, R"(<rect x="4.5" y="5" width="2.6" height="14" rx=".8"/><path d="M19.5 5.6v12.8a.7.7 0 0 1-1.1.6L8.6 12.6a.7.7 0 0 1 0-1.2l9.8-6.4a.7.7 0 0 1 1.1.6z"/>)"},
    {"forward.end.fill", Style::fill, R"(<rect x="16.9" y="5" width="2.6" height="14" rx=".8"/><path d="M4.5 5.6v12.8a.7.7 0 0 0 1.1.6l9.8-6.4a.7.7 0 0 0 0-1.2L5.6 5a.7.7 0 0 0-1.1.6z"/>)"},
    {"backward.frame.fill", Style::fill, R"(<path d="M14.5 5.6v12.8a.7.7 0 0 1-1.1.6L3.6 12.6a.7.7 0 0 1 0-1.2L13.4 5a.7.7 0 0 1 1.1.6z"/><rect x="16.5" y="5" width="2.6" height="14" rx=".8"/>)"},
    {"forward.frame.fill", Style::fill, R"(<path d="M9.5 5.6v12.8a.7.7 0 0 0 1.1.6l9.8-6.4a.7.7 0 0 0 0-1.2L10.6 5a.7.7 0 0 0-1.1.6z"/><rect x="4.9" y="5" width="2.6" height="14" rx=".8"/>)"},
    {"speaker.fill", Style::fill, R"(<path d="M3.5 9.5v5h3.5l5 4.5v-14l-5 4.5z"/>)"},
    {"speaker.wave.2.fill", Style::fill,
     R"(<path d="M2.5 9.5v5H6l5 4.5v-14L6 9.5z"/><path d="M14.5 9a4 4 0 0 1 0 6M17 6.5a7.5 7.5 0 0 1 0 11" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>)"},
    {"speaker.slash.fill", Style::fill,
     R"(<path d="M3.5 9.5v5H7l5 4.5v-14L7 9.5z"/><path d="M3 3.5l18 17" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round"/>)"},
    {"circle.fill", Style::fill, R"(<circle cx="12" cy="12" r="8"/>)"},
    {"checkmark.circle", Style::stroke, R"(<circle cx="12" cy="12" r="8.5"/><path d="M8 12.3l2.8 2.8L16.2 9.5"/>)"},
    {"ellipsis", Style::fill,
     R"(<circle cx="5" cy="12" r="1.9"/><circle cx="12" cy="12" r="1.9"/><circle cx="19" cy="12" r="1.9"/>)"},
    {"arrow.down.doc", Style::stroke,
     R"(<path d="M13.5 3H6.5A1.5 1.5 0 0 0 5 4.5v15A1.5 1.5 0 0 0 6.5 21h11a1.5 1.5 0 0 0 1.5-1.5V8.5z"/>)"
     R"(<path d="M13.5 3v5.5H19M12 11v6.5M9 14.5l3 3 3-3"/>)"},
    {"exclamationmark.triangle", Style::stroke, R"(<path d="M12 3.5 21 19.5H3z"/><path d="M12 9.5v4.5M12 16.8v.4"/>)"},
    {"slider.horizontal.3", Style::stroke,
     R"(<path d="M3.5 6.5H8M12 6.5h8.5M3.5 12H14M18 12h2.5M3.5 17.5H6M10 17.5h10.5"/>)"
     R"(<circle cx="10" cy="6.5" r="2"/><circle cx="16" cy="12" r="2"/><circle cx="8" cy="17.5" r="2"/>)"},
    {"square.and.arrow.up", Style::stroke,
     R"(<path d="M8.5 9.5h-2A1.5 1.5 0 0 0 5 11v8a1.5 1.5 0 0 0 1.5 1.5h11A1.5 1.5 0 0 0 19 19v-8a1.5 1.5 0 0 0-1.5-1.5h-2"/>)"
     R"(<path d="M12 14.5V3.5M8.5 7 12 3.5 15.5 7"/>)"},
    {"command", Style::stroke,
     R"(<path d="M9 9h6v6H9z"/><path d="M9 9V6.5A2.5 2.5 0 1 0 6.5 9H9M15 9V6.5A2.5 2.5 0 1 1 17.5 9H15)"
     R"(M15 15v2.5a2.5 2.5 0 1 0 2.5-2.5H15M9 15v2.5A2.5 2.5 0 1 1 6.5 15H9"/>)"},
    {"internaldrive", Style::stroke,
     R"(<rect x="3" y="7" width="18" height="10" rx="2.5"/><path d="M6.5 12h6"/>)"
     R"(<circle cx="17" cy="12" r="1.1" fill="currentColor" stroke="none"/>)"},
    {"bubble.left.and.text.bubble.right", Style::stroke,
     R"(<path d="M3.5 5A1.5 1.5 0 0 1 5 3.5h8.5A1.5 1.5 0 0 1 15 5v5a1.5 1.5 0 0 1-1.5 1.5H8.5l-3.5 3v-3A1.5 1.5 0 0 1 3.5 10z"/>)"
     R"(<path d="M18 9h1a1.5 1.5 0 0 1 1.5 1.5v5.5a1.5 1.5 0 0 1-1.5 1.5v3l-3.5-3h-5A1.5 1.5 0 0 1 9 16v-1.5M12 14.5h5"/>)"},
    {"arrow.counterclockwise", Style::stroke,
     R"(<path d="M5.5 12a6.5 6.5 0 1 0 1.9-4.6"/><path d="M7.4 3.6v3.8h3.8"/>)"},
    {"info.circle", Style::stroke,
     R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 11v5.5"/><circle cx="12" cy="7.8" r="1.1" fill="currentColor" stroke="none"/>)"},
};
// clang-format on

const Symbol* find(const QString& name)
{
    // Built on the first lookup and kept from then on. The stored pointers stay valid because the
    // table is static. With a duplicate name the later row would replace the earlier one here,
    // while names() would still list both.
    static const QHash<QString, const Symbol*> byName = [] {
        QHash<QString, const Symbol*> map;
        for (const Symbol& symbol : kSymbols)
            map.insert(QString::fromLatin1(symbol.name), &symbol);
        return map;
    }();
    return byName.value(name, nullptr);
}

// Wraps a row's shapes into a complete SVG document. The style sits on the root element, where the
// shapes inherit it unless they set their own attribute, as the last circle of "info.circle" does
// to be filled inside a stroked symbol.
QByteArray document(const Symbol& symbol)
{
    // Drawn in black; the colour is applied to the finished mask, so one
    // rendering serves every colour.
    const QByteArray style = symbol.style == Style::stroke
                                 ? QByteArray(R"(fill="none" stroke="#000" stroke-width="1.8" )"
                                              R"(stroke-linecap="round" stroke-linejoin="round")")
                                 : QByteArray(R"(fill="#000" stroke="none")");
    QByteArray shapes(symbol.shapes);
    // No text colour is defined in this document, so the keyword is replaced by the same black as
    // the rest. The exact colour does not matter, since tinting keeps nothing but the alpha.
    shapes.replace("currentColor", "#000");
    return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24" )" + style + ">" +
           shapes + "</svg>";
}

// The symbol's coverage at a pixel size, made once per name and size.
QImage mask(const Symbol& symbol, int sidePixels)
{
    // Each entry has the default cost of 1, so the limit is 400 masks whatever their size. Beyond
    // that the least recently used ones are dropped and rendered again when next needed.
    static QCache<QString, QImage> cache(400);
    // The size in the key is in device pixels, for example "play.fill@28", so 14 points at ratio 2
    // and 28 points at ratio 1 share one mask.
    const QString key = QString::fromLatin1(symbol.name) + QLatin1Char('@') + QString::number(sidePixels);
    if (const QImage* cached = cache.object(key))
        return *cached;
    QImage image(sidePixels, sidePixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this fill, leftovers would show around the
    // shapes and be tinted with them.
    image.fill(Qt::transparent);
    QSvgRenderer renderer(document(symbol));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, sidePixels, sidePixels));
    // Ends the drawing before the image is copied, so that the cached copy and the returned one
    // can share their pixels.
    painter.end();
    // The cache takes ownership of the new image and deletes it on eviction. Callers hold their
    // own QImage, which keeps the shared pixels alive, so an eviction does not affect them.
    cache.insert(key, new QImage(image));
    return image;
}

// Gives the mask its colour. The cached pixels stay untouched, because painting on the local image
// first detaches it from the shared data.
QImage tinted(const Symbol& symbol, int sidePixels, const QColor& colour)
{
    QImage image = mask(symbol, sidePixels);
    QPainter painter(&image);
    // SourceIn writes the fill colour multiplied by the alpha already in the image. A colour of
    // alpha 0.5 over an edge pixel of coverage 0.5 gives alpha 0.25, and empty pixels stay empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    return image;
}

} // namespace

bool has(const QString& name)
{
    return find(name) != nullptr;
}

// Lists the names in table order, not sorted.
QStringList names()
{
    QStringList all;
    for (const Symbol& symbol : kSymbols)
        all << QString::fromLatin1(symbol.name);
    return all;
}

// Scales the font size by 1.15 and rounds to the nearest half point: 12 gives 13.8 and becomes 14,
// while 11 gives 12.65 and becomes 12.5.
double sideForFont(double fontPoints)
{
    return std::round(fontPoints * 1.15 * 2) / 2;
}

void paint(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour)
{
    const Symbol* symbol = find(name);
    if (symbol == nullptr || rect.isEmpty())
        return;
    // A symbol is square, so the shorter side sets its size and the longer one is split evenly: in
    // a 30 × 20 rect it is 20 wide with 5 free on the left and right.
    const double side = std::min(rect.width(), rect.height());
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    // The mask is made in device pixels so that it stays sharp on high-density screens. A painter
    // that is not active has no device, and 1 is used then.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounds up to whole pixels: 12.5 points at ratio 1.5 is 18.75, so a 19-pixel mask is made.
    const int pixels = std::max(1, int(std::ceil(side * ratio)));
    painter.save();
    // The rounded-up mask is squeezed slightly to fit the target, which needs smooth scaling to
    // keep its edges even. The surrounding save and restore give the caller its own hints back.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, tinted(*symbol, pixels, colour));
    painter.restore();
}

QPixmap pixmap(const QString& name, double sidePoints, const QColor& colour, qreal devicePixelRatio)
{
    const Symbol* symbol = find(name);
    if (symbol == nullptr || sidePoints <= 0)
        return {};
    // Rounding up can make the picture a little larger than asked: 12.5 points at ratio 1.5 gives
    // 19 pixels, which is about 12.67 points.
    const int pixels = std::max(1, int(std::ceil(sidePoints * devicePixelRatio)));
    QPixmap picture = QPixmap::fromImage(tinted(*symbol, pixels, colour));
    // Without the ratio the pixmap would be drawn with one point per pixel, twice too large at
    // ratio 2.
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

} // namespace icons
