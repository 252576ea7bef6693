// The viewer's load reporter: the first unknown chunk type of a load shows one message box.
#pragma once

#include "flic/flic_file.h"

class CUnknownChunkBox : public CFlicLoadReporter {
public:
    // Shows "Unknown chunk type" (no owner, caption "Kovalin", OK) for the first type of a load.
    void OnUnknownChunkType(WORD type) override;

    // Set before each load: the load's first report shows the box, later ones do not.
    BOOL m_bShown = FALSE;
};
