// The About window.
#pragma once

#include "ui/Controls.h"
#include "ui/Forms.h"

namespace kelpor {

class TForm2 : public Form {
public:
    TForm2();

    Label Label1{*this};
    Label Label2{*this};
};

extern TForm2* Form2;

}  // namespace kelpor
