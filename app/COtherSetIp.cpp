#include "COtherSetIp.h"

COtherSetIp::COtherSetIp(QWidget* parent) : QDialog(parent) {}
