// The out-of-memory window.
#pragma once

#include "ui/Controls.h"
#include "ui/Forms.h"

namespace kelpor {

class TFaltaMem : public Form {
public:
    TFaltaMem();

    Label FaltaMemLabel{*this};
    Button Button1{*this};

    void Button1Click();
};

extern TFaltaMem* FaltaMem;

// The out-of-memory handler of the desktop program: shows the window, in
// front, without waiting for the user.
void raiseOutOfMemoryWindow();

}  // namespace kelpor
