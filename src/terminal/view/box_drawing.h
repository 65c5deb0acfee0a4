#pragma once
// Box-drawing and block-element characters drawn as geometry filling the whole cell, so that
// borders join without the gaps a font's glyphs leave when the line height exceeds the font's.

#include <QColor>
#include <QRectF>

class QPainter;

bool isDrawnAsGeometry(char32_t ch);
// Draws `ch` over `cell` (which may span two cells for a wide character) in `color`.
// `lightWidth` is the stroke of a light line in logical pixels.
void drawGeometryChar(QPainter &painter, char32_t ch, const QRectF &cell, const QColor &color, qreal lightWidth);
