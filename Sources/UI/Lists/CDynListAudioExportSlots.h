#pragma once
// The visualisation export slots as a computed list, fed by one UI
// parameter ("ui-param-export-slot"): one item per whole value of its range,
// 0 standing for no slot ("---") and n for export slot n - 1. Slot names
// come from the editor's visualisation exchange ("ui.viz-exchange"); a name
// ending in "|color=<number>" shows as its title and a colour marker whose
// colour the swatch named by "color-swatch" gives for the number.
//
// The export form lists every value: named slots by title and disabled,
// unnamed ones by number (all by number while generating with the flag
// set). The import form ("is-import") lists the named slots only.
//
// Without the exchange every slot is unnamed; without the swatch titles go
// without markers; each missing object is logged once.
#include "Core/Objects/CTarget.h"
#include "Core/Text/CString.h"
#include "Other/Interface/CVizExchange.h"
#include "UI/Graphics/CColorSwatch.h"
#include "UI/Params/CDynListAudio.h"

namespace ziq {

class CDynListAudioExportSlots : public CDynListAudio {
public:
    // Documents of the product make no such list; tests and other modules
    // create it by this tag.
    static constexpr char const* Tag = "ui:dynlist-audio-export-slots";
    static constexpr char const* ExchangePath = "ui.viz-exchange";
    static constexpr char const* SlotParamName = "ui-param-export-slot";
    // Values listed at most; a wider range is cut after that many.
    static constexpr int MaxValueCount = 4096;

    ~CDynListAudioExportSlots() override;
    static CObject* create();
    static void registerHandlers(CObjectHandlers& handlers);

    // Binds the swatch and the exchange, reads "is-import", follows the
    // exchange's "export-slot-names-changed" and declares slot 0.
    long init() override;
    // New slot names: as notifyDynListChange.
    virtual long onUpdateSlotNames();
    static long _onUpdateSlotNames(CObject* object);

    void generateList(int listId, CStructArray<CString, 32>& items) override;

    // The slot's name split into title and colour number: -1 without a
    // valid "|color=" suffix, else the number (a negative one is returned
    // as it is and means no colour; only a number of 0 or more cuts the
    // title). A null exchange gives the empty title.
    static void getColorNameFromSlot(CVizExchange* vizExchange, int slot, CString& title, int& colorIndex);

    bool getIsImport() const { return isImport; }

private:
    // The object, or null with one log line per missing spell.
    template <class T>
    T* resolveLogged(CTarget<T*>& target, bool& logged, char const* attrName);

    CTarget<CColorSwatch*> colorSwatch;
    bool isImport = false;
    CTarget<CVizExchange*> vizExchange;
    bool isSwatchMissingLogged = false;
    bool isExchangeMissingLogged = false;
};

} // namespace ziq
