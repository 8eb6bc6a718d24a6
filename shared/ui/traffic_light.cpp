/*
 * Maps each lamp state to a picture name and a size through a table indexed by the enum value. The
 * five small lamps are painted at run time with a radial gradient, and every other state gets a
 * null image. TTrafficLight fixes its size to the state's size, keeps that image and draws it at
 * its top-left corner.
 */
#include "shared/ui/traffic_light.h"

#include <QPainter>
#include <QRadialGradient>
#include <array>

namespace {

struct LightInfo {
  const char* bitmapName;
  int width;
  int height;
};

// The entries follow the order of LIGHT_TYPES, since Info indexes the table by the enum value; a
// new state needs its entry at the same place.
constexpr std::array<LightInfo, 20> kLights = {{
    {"S1CINZA", 13, 13},    {"S1VERDE", 13, 13},    {"S1VERMELHO", 13, 13}, {"S1AMARELO", 13, 13},
    {"S1AZUL", 13, 13},     {"S2CINZA", 35, 19},    {"S2VERDE", 35, 19},    {"S2VERMELHO", 35, 19},
    {"S2AMARELO", 35, 19},  {"S3CINZA", 51, 19},    {"S3VERDE", 51, 19},    {"S3VERMELHO", 51, 19},
    {"S3AMARELO", 51, 19},  {"S1CINZAHR", 17, 17},  {"S1VERDEHR", 17, 17},  {"S1VERMELHOHR", 17, 17},
    {"S1AZULHR", 17, 17},   {"S2CINZAHR", 37, 17},  {"S2VERDEHR", 37, 17},  {"S2VERMELHOHR", 37, 17},
}};

// at() throws std::out_of_range for a value past the table's 20 entries.
const LightInfo& Info(LIGHT_TYPES state) { return kLights.at(static_cast<std::size_t>(state)); }

// The colour of each lamp that has a picture.
bool LampColour(LIGHT_TYPES state, QColor& colour) {
  switch (state) {
    case st1Cinza: colour = QColor(150, 150, 150); return true;
    case st1Verde: colour = QColor(0, 200, 0); return true;
    case st1Vermelho: colour = QColor(230, 0, 0); return true;
    case st1Amarelo: colour = QColor(255, 210, 0); return true;
    case st1Azul: colour = QColor(0, 90, 255); return true;
    default: return false;
  }
}

// A round lamp with a light reflex at its upper left, on a transparent ground.
QImage PaintLamp(const QColor& colour, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half a pixel so the 1-pixel outline falls on whole pixels; for a 13 x 13 lamp the
  // ellipse spans 12 x 12.
  const QRectF lamp(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
  // The gradient's focal point sits 35% in from the top-left, so the lighter centre shows there.
  const QPointF focus = lamp.topLeft() + QPointF(lamp.width() * 0.35, lamp.height() * 0.35);
  QRadialGradient body(lamp.center(), lamp.width() / 2, focus);
  body.setColorAt(0.0, colour.lighter(150));
  body.setColorAt(1.0, colour.darker(140));
  painter.setPen(QPen(colour.darker(250), 1.0));
  painter.setBrush(body);
  painter.drawEllipse(lamp);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 200));
  const QRectF reflex(lamp.width() * 0.22, lamp.height() * 0.18, lamp.width() * 0.3, lamp.height() * 0.25);
  painter.drawEllipse(reflex);
  return image;
}

}  // namespace

const char* LightBitmapName(LIGHT_TYPES state) { return Info(state).bitmapName; }

QSize LightSize(LIGHT_TYPES state) { return {Info(state).width, Info(state).height}; }

QImage LoadLightBitmap(LIGHT_TYPES state) {
  QColor colour;
  if (!LampColour(state, colour)) return QImage();
  return PaintLamp(colour, LightSize(state));
}

TTrafficLight::TTrafficLight(QWidget* owner) : QWidget(owner) {
  resize(LightSize(st1Cinza));
  SetTrafficLight(st1Cinza);
}

void TTrafficLight::SetTrafficLight(LIGHT_TYPES state) {
  const QSize size = LightSize(state);
  // setFixedSize runs only when the size differs, so a change of colour within the same group
  // leaves the geometry alone.
  if (minimumSize() != size || maximumSize() != size) setFixedSize(size);
  bitmap_ = LoadLightBitmap(state);
  state_ = state;
  update();
}

void TTrafficLight::paintEvent(QPaintEvent* /*event*/) {
  if (bitmap_.isNull()) return;
  QPainter painter(this);
  painter.drawImage(0, 0, bitmap_);
}
