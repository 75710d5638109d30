/*
 * Tells the user that memory has run out and offers one button, which ends the process with status
 * 1.
 */
#include "ui/MainFaltaMem.h"

#include <cstdlib>

namespace kelpor {

TFaltaMem* FaltaMem = nullptr;

TFaltaMem::TFaltaMem() {
    setPixelsPerInch(120, true);
    setCaption("Erro");
    setPosition(244, 113);
    setOuterSize(241, 90);
    setBorder(BorderStyle::Sizeable);
    setFont(Font{"MS Sans Serif", 13, windowTextColor()});
    FaltaMemLabel.setBounds(24, 24, 86, 16);
    FaltaMemLabel.setAutoSize(false);
    FaltaMemLabel.setText("Falta Memória");
    Button1.setBounds(144, 16, 65, 33);
    Button1.setCaption("Sair");
    Button1.onClick = [this] { Button1Click(); };
}

void TFaltaMem::Button1Click() { std::exit(1); }

// Builds nothing, so FaltaMem must already point to a created window when this is called.
void raiseOutOfMemoryWindow() { FaltaMem->show(); }

}  // namespace kelpor
