#include "vedivodo/rm_smlconverter.h"

#include <cmath>
#include <ctime>
#include <cwchar>
#include <sstream>

#include "core_common/CoreTime.h"
#include "vedivodo/rm_messages.h"

namespace RM {

namespace {

const wchar_t* const kSmlRevision = L"vedivodo/rm_smlconverter 1.0";
const wchar_t* const kHtmlNamespace = L"http://www.w3.org/TR/REC-html40";

const wchar_t* const kSmlStyles[] = {L" <Styles>",
                                     L"  <Style ss:ID='Default' ss:Name='Normal'>",
                                     L"   <Alignment ss:Vertical='Bottom'/>",
                                     L"   <Borders/>",
                                     L"   <Font/>",
                                     L"   <Interior/>",
                                     L"   <NumberFormat/>",
                                     L"   <Protection/>",
                                     L"  </Style>",
                                     L"  <Style ss:ID='INT'>",
                                     L"   <NumberFormat ss:Format='0'/>",
                                     L"  </Style>",
                                     L"  <Style ss:ID='STRING'>",
                                     L"   <NumberFormat/>",
                                     L"  </Style>",
                                     L"  <Style ss:ID='REAL'>",
                                     L"   <NumberFormat ss:Format='0.000'/>",
                                     L"  </Style>",
                                     L"  <Style ss:ID='BOOL'>",
                                     L"   <NumberFormat ss:Format='0'/>",
                                     L"  </Style>",
                                     L"  <Style ss:ID='RAW'>",
                                     L"   <NumberFormat ss:Format='0'/>",
                                     L"  </Style>",
                                     L"  <Style ss:ID='INITIAL'>",
                                     L"   <NumberFormat ss:Format='0'/>",
                                     L"  </Style>",
                                     L"  <Style ss:ID='COLUMNHEADER'>",
                                     L"   <Font ss:Bold='1'/>",
                                     L"  </Style>",
                                     L" </Styles>"};

CoreString smlEncoded(const CoreString& text) { return CORE::encodeXMLentities(text); }

}  // namespace

CoreSizeType SmlConverter::to(std::wistream&, VedivodO&) { return 0; }

CoreSizeType SmlConverter::from(std::wostream& stream, VedivodO& model) {
  std::vector<CoreString> names;
  model.getTableNames(names);
  return from(stream, names, model, true);
}

CoreSizeType SmlConverter::from(std::wostream& stream, const std::vector<CoreString>& tableNames, VedivodO& model,
                                bool withDeclaration) {
  if (withDeclaration) stream << L"<?xml version='1.0'?>\n";
  stream << L"<!-- converted by " << kSmlRevision << L" -->\n";
  const CoreSizeType n = writeXMLStream(stream, tableNames, model);
  RMMessage(CORE::MSGMGR_INFO_LEVEL) << L"<RM> finished converting tables as SML [" << n << L" tables]";
  return n;
}

CoreSizeType SmlConverter::writeXMLStream(std::wostream& os, const std::vector<CoreString>& tableNames, VedivodO& rm) {
  StreamStateKeeper<wchar_t> keep(os);
  std::tm now{};
  CORE::getCurrentLocalTime(now);
  wchar_t line[80];
  std::swprintf(line, 80, L"<!-- DATE %04d/%02d/%02d -->\n<!-- TIME %02d:%02d:%02d -->\n", now.tm_year + 1900,
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  os << line;
  os << L"<Workbook xmlns='urn:schemas-microsoft-com:office:spreadsheet'\n"
     << L" xmlns:o='urn:schemas-microsoft-com:office:office'\n"
     << L" xmlns:x='urn:schemas-microsoft-com:office:excel'\n"
     << L" xmlns:ss='urn:schemas-microsoft-com:office:spreadsheet'\n"
     << L" xmlns:c='urn:schemas-microsoft-com:office:component:spreadsheet'\n"
     << L" xmlns:html='" << kHtmlNamespace << L"'>\n";
  for (const wchar_t* s : kSmlStyles) os << s << L'\n';
  os.precision(18);
  CoreSizeType count = 0;
  std::wostringstream value;
  value.flags(os.flags());
  value.precision(18);
  for (const CoreString& name : tableNames) {
    const Table* table = rm.getTable(name);
    if (!table) {
      RMMessage(CORE::MSGMGR_ERROR_LEVEL) << L"<RM> table " << name << L" not found: no worksheet written";
      continue;
    }
    const RowStructure& rs = table->getTableStructure();
    const CoreSizeType nc = rs.getNbOfColumns();
    os << L" <Worksheet ss:Name='" << smlEncoded(name) << L"'>\n";
    os << L"  <Table ss:ExpandedColumnCount='" << nc << L"' ss:ExpandedRowCount='" << (table->getNbOfRows() + 1)
       << L"'>\n";
    for (CoreSizeType i = 0; i < nc; ++i) {
      const Column& c = rs.getColumnAt(i);
      os << L"    <Column ss:StyleID='" << smlEncoded(c.getTypeAsString()) << L"' ss:AutoFitWidth='1' ss:Index='"
         << (i + 1) << L"' c:Caption='" << smlEncoded(c.getName()) << L"'/>\n";
    }
    os << L"   <Row>\n";
    for (CoreSizeType i = 0; i < nc; ++i) {
      const Column& c = rs.getColumnAt(i);
      os << L"    <Cell ss:StyleID='COLUMNHEADER'><Data ss:Type='String'>" << smlEncoded(c.getName())
         << L"</Data><Comment ss:Author='RM::FileConnector'><ss:Data xmlns='" << kHtmlNamespace << L"'><B>"
         << smlEncoded(c.getTypeAsString()) << L"</B></ss:Data></Comment></Cell>\n";
    }
    os << L"   </Row>\n";
    for (CoreSizeType r = 0; r < table->getNbOfRows(); ++r) {
      const Row& row = table->getRow(r);
      os << L"   <Row>\n";
      for (CoreSizeType i = 0; i < nc; ++i) {
        const unsigned type = static_cast<unsigned>(rs.getColumnAt(i).getType());
        bool text = type > 2;
        if (type == static_cast<unsigned>(REAL) && !std::isfinite(row.getReal(i))) text = true;
        value.str(std::wstring());
        row.output(value, i);
        os << L"    <Cell><Data ss:Type='" << (text ? L"String" : L"Number") << L"'>"
           << smlEncoded(CoreString(value.str().c_str())) << L"</Data></Cell>\n";
      }
      os << L"   </Row>\n";
    }
    os << L" </Table>\n </Worksheet>\n";
    ++count;
  }
  os << L"</Workbook>\n";
  return count;
}

}  // namespace RM
