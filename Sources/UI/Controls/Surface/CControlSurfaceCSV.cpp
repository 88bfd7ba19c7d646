// CSV files of the control surface's current layer: the file dialogs, the
// export of one row per point and the import that replaces the layer's
// points as one undo step. The texts of a file are outside text: they are
// parsed as numbers or handed to the parameters' converters, never
// substituted.
#include <algorithm>
#include <cmath>

#include "Core/App/CConsole.h"
#include "Core/App/CErrorCodeInfo.h"
#include "Core/Objects/CAttributeReader.h"
#include "Core/Streams/CFileWriter.h"
#include "Core/Text/CCSVTable.h"
#include "UI/Controls/Surface/CPointData.h"
#include "UI/Windows/CFileDialog.h"
#include "UI/Controls/Surface/CSurfaceEvents.h"
#include "UI/Windows/CWindowEvents.h"

namespace ziq {

namespace {

using CPointData = CControlSurfaceEvents::CPointData;

// Points a layer takes when no count parameter sets a limit.
constexpr int CSVDefaultCapacity = 999;

int csvTableFormat(CObject const& surface)
{
    int const format = surface.getStringAttribute("csv-table-format").getInt(0);
    bool const known =
        format == CControlSurfaceEvents::CSVFormatXY || format == CControlSurfaceEvents::CSVFormatColumns;
    return known ? format : 0;
}

// The dialog's result gives the folder with its separator and the name.
CString csvFileName(CAttributeMap const& params)
{
    return CAttributeReader::text(params, CWindowEventKeys::Path) +
           CAttributeReader::text(params, CWindowEventKeys::FileName);
}

// Writes beside the target and renames, so that a failure leaves the old
// file; the failure is logged.
bool csvWriteFile(CString const& name, CCSVTable const& table)
{
    CFileWriter file;
    long err = file.openReplace(name, CFileWriter::ESpecialTarget::NoWait);
    if (!err) {
        CString::UTF8Buffer const bytes = table.getAsString().convertToUTF8();
        err = file.write(bytes.getData(), bytes.getSize() - 1); // without the terminating 0
    }
    if (!err)
        err = file.commit();
    if (!err)
        return true;
    file.discard();
    logAndDrop(err);
    return false;
}

// The automation value of `text` as sub-value `sub` of the handle: through
// its bridge's converters; a shared or simple value has none, so the text's
// own number is taken within the handle's range.
double csvAutomationValue(CUIParam* handle, CString const& text, int sub)
{
    if (CParamBridge* bridge = handle->getBridge())
        return bridge->convertRealToAutomationValue(bridge->convertStringToRealValue(text, sub), sub);
    double value = CUIParam::parseValueText(text);
    if (!std::isfinite(value))
        value = 0.0;
    double const lo = handle->getMinValue(0);
    double const hi = handle->getMaxValue(0);
    return lo < hi ? std::clamp(value, lo, hi) : value;
}

} // namespace

long CControlSurfaceEvents::onCSVLoad()
{
    return openCSVDialog(false);
}

long CControlSurfaceEvents::onCSVSave()
{
    return openCSVDialog(true);
}

long CControlSurfaceEvents::openCSVDialog(bool isSave)
{
    CFileDialog::CCreateDialogParams request;
    request.mode = isSave ? CFileDialog::ModeSave : CFileDialog::ModeOpen;
    request.fileTypes[CString("csv")] = CString("Comma-separated values file");
    request.title = isSave ? "Save CSV file" : "Load CSV file";
    request.resultEvent = isSave ? CSurfaceEvents::OnCSVSave : CSurfaceEvents::OnCSVLoad;
    if (long err = CFileDialog::createDialog(this, request))
        return ZIQ_PASS_OBJECT_ERROR(err);
    return 0;
}

long CControlSurfaceEvents::onPerformCSVSave(CAttributeMap& params)
{
    CString const name = csvFileName(params);
    int const format = csvTableFormat(*this);
    if (!format || currentLayer < 0 || currentLayer >= layers.getItemCount())
        return 0;
    CCSLayerStruct& l = layers[currentLayer];
    if (!l.minMaxX.get() || !l.minMaxY.get())
        return 0;

    CCSVTable table;
    CString text;
    for (int i = 0; i < l.pointCount; ++i) {
        int const row = table.addRow();
        if (format == CSVFormatXY) {
            for (int sub = 0; l.uiParamXY && sub < 2; ++sub) {
                l.uiParamXY->getStringValue(i, text, 3, -1, sub);
                table.addValue(row, sub, text);
            }
            continue;
        }
        // An unbound handle leaves its cell empty; later cells keep their
        // columns.
        CUIParam* const columns[] = {l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn, l.uiParamFilterMode};
        for (int c = 0; c < 5; ++c) {
            if (!columns[c])
                continue;
            columns[c]->getStringValue(i, text, 3, -1, 0);
            table.addValue(row, c, text);
        }
    }
    table.sortBy(0, true);
    if (!csvWriteFile(name, table)) {
        if (long err = runCommand(CSurfaceEvents::ErrorCSVSave, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
    }
    return 0;
}

long CControlSurfaceEvents::onPerformCSVLoad(CAttributeMap& params)
{
    CString const name = csvFileName(params);
    int const format = csvTableFormat(*this);
    if (!format || currentLayer < 0 || currentLayer >= layers.getItemCount())
        return 0;
    // A file larger than any layer can use is refused before it is read.
    CCSVTable table;
    if (!table.loadFromFile(name, CPointData::MaxFileBytes)) {
        if (long err = runCommand(CSurfaceEvents::ErrorCSVLoad, nullptr))
            return ZIQ_PASS_OBJECT_ERROR(err);
        return 0;
    }
    CCSLayerStruct& l = layers[currentLayer];

    // What the count parameter cannot hold would leave points in the
    // parameters that the count does not show.
    int capacity = CSVDefaultCapacity;
    int current = 0, maxCount = 0;
    // An inactive count reads a limit of 0 and takes no write anyway.
    if ((l.uiParamCount && l.uiParamCount->isActive()) || (!l.uiParamCount && isSimpleXYParamMode)) {
        if (long err = getPointCount(currentLayer, current, maxCount, -1))
            return ZIQ_PASS_OBJECT_ERROR(err);
        capacity = std::max(maxCount, 0);
    }
    capacity = std::min(capacity, CPointData::MaxPoints);

    if (format == CSVFormatXY) {
        // A curve always reaches both ends of the frequency range.
        bool hasLow = false, hasHigh = false;
        for (int r = 0; r < table.getRowCount(); ++r) {
            double x = 0.0;
            if (!CPointData::readX(table, r, x))
                continue;
            hasLow = hasLow || std::fabs(x - 20.0) < CPointData::SameX;
            hasHigh = hasHigh || std::fabs(x - 20000.0) < CPointData::SameX;
        }
        for (int end = 0; end < 2; ++end) {
            if (end == 0 ? hasLow : hasHigh)
                continue;
            int const row = table.addRow();
            table.addValue(row, 0, end == 0 ? "20.0" : "20000.0");
            table.addValue(row, 1, "0.0");
        }
    }
    table.sortBy(0, true);

    double dynDefault = 0.0;
    if (format == CSVFormatColumns && l.uiParamDyn)
        dynDefault = l.uiParamDyn->getDefStringValue(0, 0, -1).getDouble(0.0);
    CStructArray<CPointData, 32> records;
    if (int const unread = CPointData::readRecords(table, format, dynDefault, capacity, records))
        CConsole::logLine(getFullName(), "CSV file load: %d rows past the layer's %d points dropped", unread, capacity);

    if (long err = setFreeformDrawingMode(currentLayer, false))
        return ZIQ_PASS_OBJECT_ERROR(err);

    int const n = records.getItemCount();
    CUIParam* const columns[] = {l.uiParamX, l.uiParamY, l.uiParamBW, l.uiParamDyn, l.uiParamFilterMode};
    CArray<CUIParam*, 32> handles;
    if (format == CSVFormatXY) {
        if (l.uiParamXY)
            handles.add(l.uiParamXY);
    } else {
        for (CUIParam* p : columns) {
            if (p)
                handles.add(p);
        }
    }
    // The count joins the step too: undone without it, the old points would
    // come back under the new count.
    for (int h = 0; h < handles.getItemCount(); ++h)
        groupUndo.registerParamChange(handles[h]);
    if (l.uiParamCount) {
        groupUndo.registerParamChange(l.uiParamCount);
        CSubDouble count;
        count[0] = double(n);
        l.uiParamCount->setRealValue(0, count, -1);
    }

    CArray<CSubDouble, 32> values;
    for (int h = 0; h < handles.getItemCount(); ++h) {
        CUIParam* p = handles[h];
        values.clear();
        for (int i = 0; i < n; ++i) {
            CPointData const& d = records[i];
            CSubDouble& v = values.add(CSubDouble());
            if (p == l.uiParamXY) {
                v[0] = csvAutomationValue(p, CString::ftos(d.x, 4), 0);
                v[1] = csvAutomationValue(p, d.yText, 1);
            } else if (p == l.uiParamFilterMode) {
                v[0] = csvAutomationValue(p, d.filterName, 0);
            } else {
                double const number = p == l.uiParamX    ? d.x
                                      : p == l.uiParamY  ? d.y
                                      : p == l.uiParamBW ? d.bandwidth
                                                         : d.dynamics;
                v[0] = csvAutomationValue(p, CString::ftos(number, 4), 0);
            }
        }
        p->setAutomationValues(0, n, n > 0 ? &values[0] : nullptr, true, -1);
    }
    groupUndo.submit("CSV file load");
    return 0;
}

} // namespace ziq
