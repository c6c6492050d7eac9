// A user's text drawn with a mark for each character that would otherwise show as nothing or as a
// line break it is not (a lone CR, a line separator), as the content editor marks them.
import { Fragment } from "react";

import { MARK_GLYPH, markName, markedPieces } from "../lib/text_marks";

export function MarkedText({ text }: { text: string }) {
  return (
    <>
      {markedPieces(text).map((piece, i) =>
        "text" in piece ? (
          <Fragment key={i}>{piece.text}</Fragment>
        ) : (
          <span key={i} data-text-mark className="text-red-500" title={markName(piece.mark)} aria-label={markName(piece.mark)}>
            {MARK_GLYPH}
          </span>
        ),
      )}
    </>
  );
}
