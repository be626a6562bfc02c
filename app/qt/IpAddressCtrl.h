// An IPv4 address field as the dialogs know it: four number fields of 0..255 behind dots in one
// sunken box. A dot after a number or a third digit moves on to the next field, a value over 255 becomes
// 255, Backspace in an empty field and the arrow keys at a field's edge move between fields.
// Tab leaves the control as a whole. A blank field reads as 0, so a blank control reads "0.0.0.0".
#pragma once

#include <QFrame>
#include <QString>
#include <array>

class QLabel;
class QLineEdit;

class CIPAddressCtrl : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kFields = 4;

    explicit CIPAddressCtrl(QWidget* parent = nullptr);

    /// The address as dotted decimals, blank fields as 0 ("0.0.0.0" when all are blank).
    QString text() const;
    /// Fills the fields from a dotted text; a missing part, or one that is not a number of
    /// 0..255, leaves its field blank.
    void setText(const QString& address);
    /// True when every field is blank.
    bool isBlank() const;
    void clear();

    /// One number field (0..3), for focus and for tests that type into it.
    QLineEdit* field(int index) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    enum class Cursor { SelectAll, Start, End };

    void onFieldEdited(int index);
    void focusField(int index, Cursor cursor);
    void layoutFields();
    int indexOf(const QObject* object) const;

    std::array<QLineEdit*, kFields> m_fields{};
    std::array<QLabel*, kFields - 1> m_dots{};
};
