/*
 * A framed panel that paints its caption centred over its frame, beneath any child widgets.
 */
#include "shared/ui/caption_panel.h"

#include <QPainter>

CaptionPanel::CaptionPanel(QWidget* parent) : QFrame(parent) { setFrameStyle(QFrame::Panel | QFrame::Raised); }

void CaptionPanel::SetCaption(const QString& caption) {
  // An unchanged caption causes no repaint.
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void CaptionPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter painter(this);
  // An '&' marks a mnemonic and is not drawn.
  painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextShowMnemonic, caption_);
}
