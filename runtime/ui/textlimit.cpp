#include "textlimit.h"

#include "runtime/core/text.h"

#include <QLineEdit>
#include <QValidator>

namespace rt {

namespace {

// Every change of the edit's text passes here; the text it leaves is the
// edit's new text (QLineEdit takes a validator's changes to its input).
class TextLimit : public QValidator {
public:
    TextLimit(int chars, QObject* parent) : QValidator(parent), chars_(chars > 0 ? chars : -1) {}
    State validate(QString& input, int& pos) const override
    {
        fitTyped(input, pos, chars_);
        return Acceptable;
    }

private:
    int chars_;
};

} // namespace

void limitText(QLineEdit* edit, int chars)
{
    if (!edit) return;
    edit->setMaxLength(32767);   // the edit's own limit, in UTF-16 units, stays out of the way
    edit->setValidator(new TextLimit(chars, edit));
}

} // namespace rt
