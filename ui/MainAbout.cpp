/*
 * Builds the About window, whose content is fixed by its constructor. Form2 stays null until
 * createWindows makes the window, and the main window's About entry then only makes it visible.
 */
#include "ui/MainAbout.h"

namespace kelpor {

TForm2* Form2 = nullptr;

TForm2::TForm2() {
    setPixelsPerInch(96, true);
    setCaption("About");
    setPosition(243, 176);
    setClientSize(276, 62);
    setBorder(BorderStyle::Single);
    setFont(Font{"MS Sans Serif", 10, windowTextColor()});
    Label2.setBounds(7, 13, 274, 11);
    Label2.setAutoSize(false);
    Label2.setText("Generic  Maximum Matching Algorithm Implementation");
    Label1.setBounds(46, 33, 179, 13);
    Label1.setAutoSize(false);
    Label1.setCentered(true);
    Label1.setFont(Font{"Arial", 11, kBlack});
    Label1.setText("Kelpor — maximum matching");
}

}  // namespace kelpor
