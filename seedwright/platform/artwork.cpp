/*
 * Paints each picture into a pixmap of fixed size with QPainter, from the back layer to the front,
 * so the order of the drawing calls decides what covers what. The public functions choose sizes,
 * colours and seeds and leave shared shapes to the helpers above them. Irregular outlines take
 * their numbers from a Dice with a fixed seed, so adding or removing one draw changes every shape
 * that follows it. drawCompass restores the painter's state, while drawChart and drawBanner leave
 * their own pen and brush behind.
 */
#include "platform/artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>

namespace seedwright::artwork {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A tiny deterministic generator so every picture is the same on each start.
class Dice {
  public:
    // The seed must not be zero: shifts and exclusive-ors keep a zero state at zero, and each draw
    // would then return 0.
    explicit Dice(std::uint32_t seed) : state_(seed) {}
    double next() { // in [0, 1)
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Keeps the low 24 bits and divides by 2^24, so the largest result is 16777215/16777216,
        // just under 1. Seed 7, for example, first steps to 1892583 and gives about 0.113.
        return (state_ & 0xFFFFFF) / double(0x1000000);
    }
    double between(double lo, double hi) { return lo + (hi - lo) * next(); }

  private:
    std::uint32_t state_;
};

// An irregular closed outline around `centre`, for islands and lakes.
QPainterPath blob(QPointF centre, double radius, Dice& dice, int points = 28) {
    QPainterPath path;
    for (int i = 0; i <= points; ++i) {
        // The modulo brings the last point back to angle 0. Its radius is drawn afresh, so it
        // seldom meets the first point exactly, and closeSubpath joins the two. With 28 points a
        // blob uses 29 draws.
        const double a = 2 * kPi * (i % points) / points;
        const double r =
            radius * (0.75 + 0.35 * std::sin(3 * a + centre.x()) * 0.5 + 0.25 * dice.next());
        // Heights are pressed to 0.72, which makes the outline wider than it is tall.
        const QPointF p(centre.x() + r * std::cos(a), centre.y() + 0.72 * r * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

void drawCompass(QPainter& p, QPointF c, double r, const QColor& ink, const QColor& fill) {
    // Pen, brush, font and render hint all change below; the matching restore gives the caller its
    // own back.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ink, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.drawEllipse(c, r * 0.82, r * 0.82);
    for (int i = 0; i < 8; ++i) {
        // Starts at -90 degrees, which is straight up because y grows downwards; i = 2 then points
        // right and i = 4 down.
        const double a = kPi / 4 * i - kPi / 2;
        // Even steps are the four main directions and reach just past the outer ring; the odd ones
        // between them are short. For r = 70 the lengths are 73.5 and 42.
        const double len = (i % 2 == 0) ? r * 1.05 : r * 0.6;
        const QPointF tip(c.x() + len * std::cos(a), c.y() + len * std::sin(a));
        const QPointF left(c.x() + r * 0.14 * std::cos(a - kPi / 2),
                           c.y() + r * 0.14 * std::sin(a - kPi / 2));
        const QPointF right(c.x() + r * 0.14 * std::cos(a + kPi / 2),
                            c.y() + r * 0.14 * std::sin(a + kPi / 2));
        // Each point is split along its axis into one half in ink and one in the fill colour,
        // which makes it look raised.
        QPolygonF half1{c, tip, left};
        QPolygonF half2{c, tip, right};
        p.setBrush(ink);
        p.drawPolygon(half1);
        p.setBrush(fill);
        p.drawPolygon(half2);
    }
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(static_cast<int>(r * 0.32));
    p.setFont(f);
    p.setPen(ink);
    // The letter's box spans 1.55 r to 1.10 r above the centre, clear of the north tip at 1.05 r.
    p.drawText(QRectF(c.x() - r, c.y() - r * 1.55, 2 * r, r * 0.45), Qt::AlignCenter,
               QStringLiteral("N"));
    p.restore();
}

// Islands, shallows and a dotted route on a chart of the given size.
void drawChart(QPainter& p, const QRectF& area, const QColor& sea, const QColor& land,
               const QColor& ink, std::uint32_t seed) {
    // Used for all the islands in turn, so the seed fixes the entire chart.
    Dice dice(seed);
    p.fillRect(area, sea);
    p.setRenderHint(QPainter::Antialiasing);
    // Grid of the chart.
    p.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), 40), 1));
    // Steps are a tenth of the width and, below, a seventh of the height, so the grid scales with
    // the area: 80 pixels across on a chart 800 wide.
    for (double x = area.left(); x < area.right(); x += area.width() / 10)
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    for (double y = area.top(); y < area.bottom(); y += area.height() / 7)
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));

    QList<QPointF> towns;
    for (int i = 0; i < 6; ++i) {
        // The margins keep the centres off the edges, though a wide island may still run close to
        // them or over them.
        const QPointF c(area.left() + area.width() * dice.between(0.12, 0.88),
                        area.top() + area.height() * dice.between(0.18, 0.85));
        const double r = area.width() * dice.between(0.05, 0.11);
        QPainterPath island = blob(c, r, dice);
        // Shallows: paler rings around the coast.
        for (int ring = 3; ring >= 1; --ring) {
            QColor shallow = sea.lighter(100 + ring * 6);
            p.setPen(Qt::NoPen);
            p.setBrush(shallow);
            QTransform grow;
            // QTransform applies the last call to a point first: move the centre to the origin,
            // scale, move back. The island thus grows about its own centre instead of sliding away
            // from the picture's corner.
            grow.translate(c.x(), c.y());
            grow.scale(1 + 0.09 * ring, 1 + 0.09 * ring);
            grow.translate(-c.x(), -c.y());
            p.drawPath(grow.map(island));
        }
        p.setBrush(land);
        p.setPen(QPen(ink, 1.3));
        p.drawPath(island);
        // Contour line inside the island.
        QTransform shrink;
        shrink.translate(c.x(), c.y());
        shrink.scale(0.55, 0.55);
        shrink.translate(-c.x(), -c.y());
        p.setBrush(land.darker(112));
        p.setPen(QPen(QColor(ink.red(), ink.green(), ink.blue(), 120), 0.8));
        p.drawPath(shrink.map(island));
        towns << c;
    }
    // Route between the islands.
    p.setPen(QPen(QColor(150, 40, 30), 1.6, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // first() needs a non-empty list, which the loop above ensures by adding a centre for each
    // island.
    QPainterPath route(towns.first());
    for (int i = 1; i < towns.size(); ++i) {
        const QPointF a = towns[i - 1], b = towns[i];
        // The control point lies 25 pixels above the midpoint of the two towns, which lifts the
        // middle of the curve by half of that, 12.5 pixels.
        route.quadTo(QPointF((a.x() + b.x()) / 2, (a.y() + b.y()) / 2 - 25), b);
    }
    p.drawPath(route);
    // Drawn after the route so that the dots cover its ends and bends.
    for (const QPointF& t : towns) {
        p.setPen(QPen(QColor(120, 20, 20), 1));
        p.setBrush(QColor(200, 60, 40));
        p.drawEllipse(t, 4, 4);
    }
}

// `foot` is the bottom of the pole and the rest is measured upwards from it. At height 60 the
// cloth is fixed between 44.4 and 60 above the foot and its tip flies 27 to the right.
void drawBanner(QPainter& p, QPointF foot, double height, const QColor& cloth) {
    p.setPen(QPen(QColor(40, 30, 25), 2));
    p.drawLine(foot, QPointF(foot.x(), foot.y() - height));
    QPolygonF flag{QPointF(foot.x(), foot.y() - height),
                   QPointF(foot.x() + height * 0.45, foot.y() - height * 0.88),
                   QPointF(foot.x(), foot.y() - height * 0.74)};
    p.setPen(Qt::NoPen);
    p.setBrush(cloth);
    p.drawPolygon(flag);
}

} // namespace

QPixmap frameBackdrop() {
    QPixmap pix(800, 590);
    QPainter p(&pix);
    QLinearGradient slate(0, 0, 800, 590);
    slate.setColorAt(0, QColor(70, 82, 96));
    slate.setColorAt(1, QColor(44, 52, 64));
    p.fillRect(pix.rect(), slate);
    // The chart is blended at 35 percent so the slate shows through. The later setOpacity replaces
    // this value and doesn't multiply with it.
    p.setOpacity(0.35);
    drawChart(p, QRectF(0, 0, 800, 590), QColor(58, 72, 88), QColor(120, 128, 110),
              QColor(210, 220, 230), 7);
    p.setOpacity(0.5);
    drawCompass(p, QPointF(690, 480), 70, QColor(220, 226, 232), QColor(90, 100, 115));
    return pix;
}

QPixmap chartPicture() {
    QPixmap pix(520, 357);
    QPainter p(&pix);
    drawChart(p, QRectF(0, 0, 520, 357), QColor(118, 170, 190), QColor(222, 200, 150),
              QColor(70, 55, 35), 11);
    // Parchment frame and title cartouche.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 60, 30), 6));
    p.setBrush(Qt::NoBrush);
    // The pen is 6 wide and centred on the rectangle's line, so the inset of 3 makes it cover
    // exactly the outer 6 pixels.
    p.drawRect(QRectF(3, 3, 514, 351));
    p.setPen(QPen(QColor(90, 60, 30), 1.5));
    p.drawRect(QRectF(10, 10, 500, 337));
    const QRectF cartouche(150, 18, 220, 52);
    p.setBrush(QColor(245, 230, 195));
    p.setPen(QPen(QColor(90, 60, 30), 2));
    p.drawRoundedRect(cartouche, 10, 10);
    QFont title(QStringLiteral("DejaVu Serif"));
    title.setPixelSize(30);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(110, 45, 25));
    p.drawText(cartouche, Qt::AlignCenter, QStringLiteral("Orvantis"));
    drawCompass(p, QPointF(455, 290), 42, QColor(80, 50, 25), QColor(245, 230, 195));
    return pix;
}

QPixmap landscapePicture() {
    QPixmap pix(800, 438);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // The last colour is set at 0.7, about y = 307; below that the gradient goes on with the same
    // colour.
    QLinearGradient sky(0, 0, 0, 438);
    sky.setColorAt(0, QColor(52, 48, 96));
    sky.setColorAt(0.45, QColor(214, 120, 86));
    sky.setColorAt(0.7, QColor(250, 200, 130));
    p.fillRect(pix.rect(), sky);
    // Setting sun.
    QRadialGradient glow(QPointF(560, 250), 140);
    glow.setColorAt(0, QColor(255, 240, 190, 255));
    glow.setColorAt(0.25, QColor(255, 220, 150, 200));
    // Alpha 0 at the rim lets the glow fade into the sky without a visible edge.
    glow.setColorAt(1, QColor(255, 200, 140, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(560, 250), 140, 140);

    // Three ranges of hills, each darker and nearer.
    Dice dice(23);
    const QColor ranges[] = {QColor(120, 90, 110), QColor(80, 70, 80), QColor(46, 50, 48)};
    const double bases[] = {250, 300, 360};
    // The farthest range is painted first. Each shape is filled down to the bottom edge, so the
    // next one hides its lower part.
    for (int r = 0; r < 3; ++r) {
        QPainterPath hills(QPointF(0, 438));
        double y = bases[r];
        for (int x = 0; x <= 800; x += 20) {
            y += dice.between(-14, 14);
            // The height is a random walk; the clamp stops it drifting away from its base. Since y
            // grows downwards, the middle range at 300 may rise to 240 but sink only to 330.
            y = std::clamp(y, bases[r] - 60, bases[r] + 30);
            hills.lineTo(x, y);
        }
        hills.lineTo(800, 438);
        hills.closeSubpath();
        p.setBrush(ranges[r]);
        p.drawPath(hills);
        // Painted straight after its own range so that it stands in front of those hills. The
        // nearest range can't climb above y = 300 and so stays below the keep's foot at 295.
        if (r == 1) {
            // A keep on the middle range.
            p.setBrush(QColor(60, 52, 60));
            p.drawRect(QRectF(250, 215, 60, 80));
            p.drawRect(QRectF(236, 240, 22, 55));
            p.drawRect(QRectF(302, 240, 22, 55));
            // Five battlements 8 wide, 13 apart: the last covers 302 to 310 and ends flush with
            // the tower's right side. They overlap its top by one pixel so no gap shows.
            for (int k = 0; k < 5; ++k)
                p.drawRect(QRectF(250 + k * 13, 207, 8, 9));
            p.setBrush(QColor(255, 210, 120));
            p.drawRect(QRectF(274, 240, 8, 12));
        }
    }
    // Banners of the players on the nearest ridge.
    const QColor cloths[] = {QColor(200, 40, 40), QColor(40, 90, 200),  QColor(230, 190, 40),
                             QColor(40, 160, 80), QColor(160, 60, 170), QColor(240, 130, 40)};
    // The loop count must match the six cloths. Feet stand at x = 80 to 680, alternating between y
    // = 372 and 360.
    for (int i = 0; i < 6; ++i)
        drawBanner(p, QPointF(80 + i * 120, 372 - (i % 2) * 12), 60, cloths[i]);
    return pix;
}

QPixmap quickNameBadge() {
    QPixmap pix(100, 44);
    // A new pixmap has undefined content, so it is cleared first; the corners outside the rounded
    // face stay transparent.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient face(0, 0, 0, 44);
    face.setColorAt(0, QColor(250, 236, 200));
    face.setColorAt(1, QColor(214, 176, 120));
    p.setBrush(face);
    p.setPen(QPen(QColor(110, 70, 35), 1.5));
    p.drawRoundedRect(QRectF(1, 1, 98, 42), 7, 7);
    // A name tag with a quill across it.
    p.setBrush(QColor(255, 252, 240));
    p.setPen(QPen(QColor(110, 70, 35), 1));
    p.drawRoundedRect(QRectF(8, 9, 48, 26), 4, 4);
    p.setPen(QPen(QColor(150, 40, 30), 1.2));
    // Three strokes like lines of writing, each 8 shorter than the one above: they end at x = 48,
    // 40 and 32.
    for (int k = 0; k < 3; ++k)
        p.drawLine(QPointF(14, 16 + k * 6), QPointF(48 - k * 8, 16 + k * 6));
    QPainterPath quill;
    quill.moveTo(92, 6);
    // Two curves run from the top of the feather to its point at (52, 38) and back along the other
    // side, closing the shape for the fill.
    quill.cubicTo(80, 8, 64, 22, 52, 38);
    quill.cubicTo(68, 28, 86, 18, 92, 6);
    p.setBrush(QColor(70, 90, 140));
    p.setPen(QPen(QColor(30, 40, 70), 1));
    p.drawPath(quill);
    p.drawLine(QPointF(52, 38), QPointF(48, 42));
    return pix;
}

QIcon windowIcon() {
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath pin;
    pin.moveTo(16, 31);
    pin.cubicTo(6, 19, 3, 14, 3, 11);
    // Starts at the left end of the ellipse, (3, 12), and a negative sweep goes clockwise over the
    // top to (29, 12). The two curves beside it join this head to the pin's point at (16, 31).
    pin.arcTo(QRectF(3, 1, 26, 22), 180, -180);
    pin.cubicTo(29, 14, 26, 19, 16, 31);
    p.setBrush(QColor(180, 60, 40));
    p.setPen(QPen(QColor(90, 30, 20), 1.2));
    p.drawPath(pin);
    p.setBrush(QColor(255, 224, 192));
    // Shares its centre with the ellipse of the head, so the rim around it is even.
    p.drawEllipse(QPointF(16, 12), 7, 7);
    // The sprout.
    p.setPen(QPen(QColor(40, 120, 50), 1.6));
    p.drawLine(QPointF(16, 17), QPointF(16, 9));
    p.setBrush(QColor(70, 170, 70));
    p.drawEllipse(QRectF(16, 6, 6, 4));
    p.drawEllipse(QRectF(10, 8, 6, 4));
    return QIcon(pix);
}

} // namespace seedwright::artwork
