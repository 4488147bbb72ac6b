#pragma once
// Reading a settings file in the INI convention ("connect.ini").
//
// A line "[name]" starts a section; a line "key=value" gives a key. Section
// and key names are compared without regard to case and without the blanks
// around them; the value is the text after the first '=' exactly as
// written, blanks and quotes included, up to the end of the line (a
// carriage return before the line feed is not part of it). Lines starting
// with ';' and lines without '=' are ignored. When a key appears more than
// once in a section (or a section more than once), the first occurrence
// counts. A missing file, section or key reads as the default. The file is
// never written.

#include <QString>

namespace rt {

QString profileString(const QString& file, const QString& section, const QString& key,
                      const QString& defaultValue = QString());

} // namespace rt
