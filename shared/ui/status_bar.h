#pragma once
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

class QSizeGrip;

// A status line of panels with fixed widths; the last panel runs to the right edge. Each panel
// has its text, alignment and bevel. Other widgets (a progress bar) may be placed over a panel
// by the form through PanelRect.
class StatusBar : public QWidget {
  Q_OBJECT
 public:
  enum class Bevel { Lowered, None, Raised };

  explicit StatusBar(QWidget* parent = nullptr);

  int AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft, Bevel bevel = Bevel::Lowered);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  QString PanelText(int index) const;
  void SetPanelText(int index, const QString& text);
  int PanelWidth(int index) const;
  void SetPanelWidth(int index, int width);
  // The panel's area in the bar's coordinates (empty for an index out of range).
  QRect PanelRect(int index) const;

  bool SizeGrip() const { return grip_ != nullptr; }
  void SetSizeGrip(bool on);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Panel {
    QString text;
    int width;
    Qt::Alignment alignment;
    Bevel bevel;
  };
  bool Valid(int index) const { return index >= 0 && index < PanelCount(); }
  void PlaceGrip();

  QList<Panel> panels_;
  QSizeGrip* grip_ = nullptr;
};
