#include "app/my_designer.h"

// Filled in by the burn controls' work.
void MyDesigner::burn_method_changed()
{
}

// Filled in by the burn controls' work.
void MyDesigner::device_changed()
{
}

// Filled in by the burn controls' work.
void MyDesigner::detect_uart_device_info()
{
}

// Filled in by the burn controls' work.
void MyDesigner::burn_checkbox_click()
{
}

// Filled in by the burn controls' work.
void MyDesigner::start_burn()
{
}
