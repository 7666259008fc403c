// The arrow mark as the editor's screenshot and every exported picture draw it.

// An arrow from `from` to `to` with a filled head; the caller sets the line width.
export function drawArrow(context: CanvasRenderingContext2D, from: [number, number], to: [number, number], lineWidth: number, colour: string) {
  const head = 4 * lineWidth;
  const angle = Math.atan2(to[1] - from[1], to[0] - from[0]);
  context.strokeStyle = colour;
  context.fillStyle = colour;
  context.beginPath();
  context.moveTo(from[0], from[1]);
  context.lineTo(to[0] - Math.cos(angle) * 0.6 * head, to[1] - Math.sin(angle) * 0.6 * head);
  context.stroke();
  const back = angle + Math.PI;
  context.beginPath();
  context.moveTo(to[0], to[1]);
  context.lineTo(to[0] + Math.cos(back + 0.45) * head, to[1] + Math.sin(back + 0.45) * head);
  context.lineTo(to[0] + Math.cos(back - 0.45) * head, to[1] + Math.sin(back - 0.45) * head);
  context.closePath();
  context.fill();
}
