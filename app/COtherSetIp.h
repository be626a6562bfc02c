// The other-segment page: one printer gets an address, gateway and mask typed by hand.
#pragma once

#include <QDialog>

class COtherSetIp : public QDialog {
    Q_OBJECT

  public:
    explicit COtherSetIp(QWidget* parent = nullptr);
};
