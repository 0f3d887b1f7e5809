// Placeholder for the suggestion combo box until it is written.
#include "entry/LQMacAddComboBox.h"
