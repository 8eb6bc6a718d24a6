/*
 * Tests TTrafficLight, a lamp widget whose size and picture follow its LIGHT_TYPES state, together
 * with the LoadLightBitmap pictures behind it. Colours are judged at the picture's centre pixel by
 * ratios between channels, so small shading changes in the pictures do not break the tests. States
 * with no picture still take a size of their own and give a null bitmap. Setting a state repaints
 * the lamp even when the state is unchanged.
 */
#include "shared/ui/traffic_light.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <QEvent>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets every event, paint included, still reach the lamp; the filter only
  // counts.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Uses integer halves, e.g. pixel (6, 6) of a 13 by 13 picture.
QColor Centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

}  // namespace

TEST(TrafficLight, NewLampIsSmallAndGrey) {
  TTrafficLight lamp;
  EXPECT_EQ(lamp.TrafficLight(), st1Cinza);
  EXPECT_EQ(lamp.size(), QSize(13, 13));
  ASSERT_FALSE(lamp.Bitmap().isNull());
  const QColor c = Centre(lamp.Bitmap());
  // Grey here means the three channels lie within 10 of each other.
  EXPECT_LE(std::abs(c.red() - c.green()), 10);
  EXPECT_LE(std::abs(c.green() - c.blue()), 10);
}

TEST(TrafficLight, SmallLampsAreRoundLampsOfTheirColour) {
  struct Case {
    LIGHT_TYPES state;
    std::function<bool(const QColor&)> looksRight;
  } cases[] = {
      {st1Verde, [](const QColor& c) { return c.green() > 2 * c.red() && c.green() > 2 * c.blue(); }},
      {st1Vermelho, [](const QColor& c) { return c.red() > 2 * c.green() && c.red() > 2 * c.blue(); }},
      {st1Amarelo, [](const QColor& c) { return c.red() > 2 * c.blue() && c.green() > 2 * c.blue(); }},
      {st1Azul, [](const QColor& c) { return c.blue() > 2 * c.red() && c.blue() > c.green(); }},
  };
  for (const auto& c : cases) {
    const QImage bitmap = LoadLightBitmap(c.state);
    ASSERT_EQ(bitmap.size(), QSize(13, 13)) << LightBitmapName(c.state);
    EXPECT_TRUE(c.looksRight(Centre(bitmap))) << LightBitmapName(c.state);
    // Outside the lamp the picture is transparent; its reflex at the upper left is brighter.
    EXPECT_EQ(bitmap.pixelColor(0, 0).alpha(), 0);
    // (0, 12) is the lower left corner of the 13 by 13 picture, which also lies outside the round
    // lamp.
    EXPECT_EQ(bitmap.pixelColor(0, 12).alpha(), 0);
    // (4, 3) lies up and to the left of the centre (6, 6), where the reflex makes the lamp
    // lighter.
    EXPECT_GT(bitmap.pixelColor(4, 3).lightness(), Centre(bitmap).lightness()) << LightBitmapName(c.state);
  }
}

TEST(TrafficLight, StateWithoutPictureShowsAnEmptyAreaOfItsSize) {
  TTrafficLight lamp;
  // st2Verde has no picture, so the lamp takes a 35 by 19 size and a null bitmap. Going back to
  // st1Verde restores both the size and the picture.
  lamp.SetTrafficLight(st2Verde);
  EXPECT_EQ(lamp.size(), QSize(35, 19));
  EXPECT_TRUE(lamp.Bitmap().isNull());
  lamp.SetTrafficLight(st1Verde);
  EXPECT_EQ(lamp.size(), QSize(13, 13));
  EXPECT_GT(Centre(lamp.Bitmap()).green(), Centre(lamp.Bitmap()).red());

  struct Case {
    LIGHT_TYPES state;
    QSize size;
  } groups[] = {{st3Amarelo, {51, 19}}, {st1AzulHR, {17, 17}}, {st2VermelhoHR, {37, 17}}};
  for (const auto& g : groups) {
    lamp.SetTrafficLight(g.state);
    EXPECT_EQ(lamp.size(), g.size) << LightBitmapName(g.state);
    EXPECT_TRUE(lamp.Bitmap().isNull());
  }
}

TEST(TrafficLight, SettingTheSameStateAgainRepaints) {
  QWidget footer;
  auto* lamp = new TTrafficLight(&footer);
  PaintCounter counter;
  lamp->installEventFilter(&counter);
  footer.show();
  QApplication::processEvents();
  // The same state is set twice. Each time the paint count must rise once events have run, so the
  // second, unchanged setting must repaint too.
  for (int i = 1; i <= 2; ++i) {
    const int before = counter.paints;
    lamp->SetTrafficLight(st1Vermelho);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, before) << "setting " << i;
    EXPECT_EQ(lamp->size(), QSize(13, 13));
  }
  EXPECT_EQ(lamp->TrafficLight(), st1Vermelho);
}

TEST(TrafficLight, LampSitsInALayoutAtItsOwnSize) {
  QWidget footer;
  auto* lamp = new TTrafficLight(&footer);
  footer.resize(200, 40);
  footer.show();
  QApplication::processEvents();
  // In a 200 by 40 parent the lamp keeps its own 13 by 13 size. A grab of it that is black at the
  // centre would fail the lightness check.
  EXPECT_EQ(lamp->size(), QSize(13, 13));
  const QImage shot = lamp->grab().toImage();
  EXPECT_GT(Centre(shot).lightness(), 0);
}
