/*
 * Draws a row of panels itself instead of using child widgets. panels_ holds each panel's text,
 * width, alignment and bevel, PanelRect turns the widths into areas, and paintEvent draws the
 * bevel and the elided text into each one. An optional size grip sits at the bottom right and is
 * moved on every resize.
 */
#include "shared/ui/status_bar.h"

#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <qdrawutil.h>

namespace {
constexpr int kPanelGap = 2;   // between two panels
constexpr int kTextMargin = 3; // between a panel's bevel and its text
}  // namespace

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  SetSizeGrip(true);
}

int StatusBar::AddPanel(int width, Qt::Alignment alignment, Bevel bevel) {
  panels_.append({QString(), width, alignment, bevel});
  update();
  return PanelCount() - 1;
}

QString StatusBar::PanelText(int index) const { return Valid(index) ? panels_[index].text : QString(); }

void StatusBar::SetPanelText(int index, const QString& text) {
  // Unchanged text skips the repaint, and changed text repaints only this panel's area. A width
  // change repaints the whole bar, because every later panel moves.
  if (!Valid(index) || panels_[index].text == text) return;
  panels_[index].text = text;
  update(PanelRect(index));
}

int StatusBar::PanelWidth(int index) const { return Valid(index) ? panels_[index].width : 0; }

void StatusBar::SetPanelWidth(int index, int width) {
  if (!Valid(index)) return;
  panels_[index].width = width;
  update();
}

QRect StatusBar::PanelRect(int index) const {
  if (!Valid(index)) return QRect();
  int left = 0;
  // Panels sit side by side with a 2-pixel gap: with widths 100 and 50, panel 2 starts at 100 + 2
  // + 50 + 2 = 154. The last panel ends at the bar's right edge whatever its width, and a bar too
  // narrow for it still gives a rect one pixel wide.
  for (int i = 0; i < index; ++i) left += panels_[i].width + kPanelGap;
  const int right = index == PanelCount() - 1 ? width() - 1 : left + panels_[index].width - 1;
  return QRect(QPoint(left, 2), QPoint(right < left ? left : right, height() - 1));
}

void StatusBar::SetSizeGrip(bool on) {
  if (on == SizeGrip()) return;
  if (on) {
    grip_ = new QSizeGrip(this);
    PlaceGrip();
    grip_->show();
  } else {
    delete grip_;
    grip_ = nullptr;
  }
}

QSize StatusBar::sizeHint() const {
  int width = 0;
  for (const Panel& p : panels_) width += p.width + kPanelGap;
  return {width, fontMetrics().height() + 2 * kTextMargin + 2};
}

void StatusBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  for (int i = 0; i < PanelCount(); ++i) {
    const Panel& panel = panels_[i];
    const QRect area = PanelRect(i);
    if (panel.bevel != Bevel::None)
      qDrawShadePanel(&painter, area, palette(), panel.bevel == Bevel::Lowered, 1);
    const QRect textArea = area.adjusted(kTextMargin, 1, -kTextMargin, -1);
    const QString shown = fontMetrics().elidedText(panel.text, Qt::ElideRight, textArea.width());
    painter.drawText(textArea, static_cast<int>(panel.alignment | Qt::AlignVCenter), shown);
  }
}

void StatusBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceGrip();
}

void StatusBar::PlaceGrip() {
  if (grip_ == nullptr) return;
  const QSize size = grip_->sizeHint();
  grip_->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
}
