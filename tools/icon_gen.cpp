// Paints a program icon: a report sheet with a title band and a bar chart in an accent colour.
//
// Usage: k7t_icon_gen <output.ICO|output.BMP> <#rrggbb> [size]
// An .ICO is 32 pixels square unless given; a .BMP (a splash picture or an about-box logo) is
// written in that format.
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>

namespace {

QImage PaintSheet(int size, const QColor& accent) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 32.0, size / 32.0);

  // The sheet with a folded upper-right corner.
  QPainterPath sheet;
  sheet.moveTo(4.5, 1.5);
  sheet.lineTo(21.5, 1.5);
  sheet.lineTo(27.5, 7.5);
  sheet.lineTo(27.5, 30.5);
  sheet.lineTo(4.5, 30.5);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(70, 70, 70), 1.0));
  p.setBrush(Qt::white);
  p.drawPath(sheet);
  p.setBrush(QColor(215, 215, 215));
  p.drawPolygon(QPolygonF({QPointF(21.5, 1.5), QPointF(21.5, 7.5), QPointF(27.5, 7.5)}));

  // Title band and grid lines.
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  p.drawRect(QRectF(6, 9, 20, 4));
  p.setPen(QPen(QColor(190, 190, 190), 0.8));
  for (double y = 16; y <= 28; y += 4) p.drawLine(QPointF(6, y), QPointF(26, y));

  // Bars.
  p.setPen(Qt::NoPen);
  p.setBrush(accent.darker(120));
  const double heights[] = {5, 9, 7, 11};
  for (int i = 0; i < 4; ++i) p.drawRect(QRectF(8 + i * 4.5, 28 - heights[i], 3, heights[i]));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int size = argc == 4 ? std::atoi(argv[3]) : 32;
  if (argc < 3 || argc > 4 || !QColor::isValidColorName(QString::fromLocal8Bit(argv[2])) || size < 16 ||
      size > 1024) {
    std::fprintf(stderr, "usage: k7t_icon_gen <output.ICO|output.BMP> <#rrggbb> [size]\n");
    return 2;
  }
  const QColor accent = QColor::fromString(QString::fromLocal8Bit(argv[2]));
  const QString output = QString::fromLocal8Bit(argv[1]);
  const bool bitmap = output.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
  QImage picture = PaintSheet(size, accent);
  if (bitmap) {
    // A bitmap has no transparency: the sheet stands on white.
    QImage opaque(picture.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    QPainter(&opaque).drawImage(0, 0, picture);
    picture = opaque;
  }
  QImageWriter writer(output, bitmap ? "bmp" : "ico");
  if (!writer.write(picture)) {
    std::fprintf(stderr, "k7t_icon_gen: %s: %s\n", argv[1], writer.errorString().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
