#pragma once
#include <QImage>
#include <QSize>
#include <QWidget>

// The lamp pictures a traffic light can show. Only the five small lamps (st1Cinza to st1Azul)
// have a picture; every other state shows an empty area of its size.
enum LIGHT_TYPES {
  st1Cinza, st1Verde, st1Vermelho, st1Amarelo, st1Azul,
  st2Cinza, st2Verde, st2Vermelho, st2Amarelo,
  st3Cinza, st3Verde, st3Vermelho, st3Amarelo,
  st1CinzaHR, st1VerdeHR, st1VermelhoHR, st1AzulHR,
  st2CinzaHR, st2VerdeHR, st2VermelhoHR,
};

// The picture's name and the control's size for a state.
const char* LightBitmapName(LIGHT_TYPES state);
QSize LightSize(LIGHT_TYPES state);
// The lamp picture of a state (transparent around the lamp), or a null image when the state has
// none.
QImage LoadLightBitmap(LIGHT_TYPES state);

// A small status lamp: shows the picture of its state at its top-left corner and takes the
// size of the state's group. A new lamp is grey and 13 x 13.
class TTrafficLight : public QWidget {
  Q_OBJECT
 public:
  explicit TTrafficLight(QWidget* owner = nullptr);

  LIGHT_TYPES TrafficLight() const { return state_; }
  // Takes the state's size, loads its picture and repaints, also when the state is unchanged.
  void SetTrafficLight(LIGHT_TYPES state);
  const QImage& Bitmap() const { return bitmap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage bitmap_;
  LIGHT_TYPES state_ = st1Cinza;
};
