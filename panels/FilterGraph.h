#pragma once

#include "FilterResponse.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/**
    The equaliser's curve editor: the summed magnitude response of its bands over
    a logarithmic frequency axis of three decades from 20 Hz and a linear gain
    axis of +-dbRange, under a grid, with one round handle per band.

    Dragging a handle moves its band in frequency and gain, the wheel over a
    handle changes its Q, and presses select the band, reset it (double click),
    ask for its type menu (right button) or report a modifier click. The graph
    holds no parameter and computes no filter: its owner pushes each band's range,
    point and coefficients in, hears of every gesture through Listener and reads
    the band's new values back.

    Design unit u = width / 388. Message thread only. Listeners are not owned and
    must outlive the graph (the owning panel is one).
*/
class FilterGraph : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    //==============================================================================
    /** What the owning panel hears of the gestures on the handles. band is the
        index of the band's control. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The band's handle was dragged to a new point. */
        virtual void bandChanged (int band) = 0;
        /** A plain press of the left button on the handle. */
        virtual void bandSelected (int band) = 0;
        /** A single press with shift, ctrl or alt held. */
        virtual void bandModifierClicked (int band) = 0;
        /** A press whose click count is 2 or more. */
        virtual void bandDoubleClicked (int band) = 0;
        /** A right-button press on the handle, or a band button's request. */
        virtual void bandMenuRequested (int band, const juce::MouseEvent& event) = 0;
        virtual void bandMouseEnter (int band) = 0;
        /** The mouse left the handle; also sent for every band on a plain press. */
        virtual void bandMouseExit (int band) = 0;
        /** Every press on the handle, before it is classified. */
        virtual void bandMouseDown (int band) = 0;
        /** The wheel changed the band's Q; the handle did not move. */
        virtual void bandQChanged (int band) = 0;
    };

    //==============================================================================
    /** One band: its movement area (the range grown by half a handle on each
        side) holding the handle, and the band's Q. Takes no clicks itself. */
    class FilterControl : public juce::Component,
                          public juce::ComponentListener
    {
    public:
        /** The band's round handle, numbered or lettered. */
        class DraggableDot : public juce::Component
        {
        public:
            DraggableDot (FilterControl& owner, bool isAttack, const juce::String& caption);

            void setSelected (bool shouldBeSelected);
            bool isSelected() const noexcept { return selected; }
            bool isHovered() const noexcept { return hovered; }
            const juce::String& getCaption() const noexcept { return caption; }

            void mouseEnter (const juce::MouseEvent& event) override;
            void mouseExit (const juce::MouseEvent& event) override;
            void mouseDown (const juce::MouseEvent& event) override;
            void mouseDrag (const juce::MouseEvent& event) override;
            void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
            void paint (juce::Graphics& g) override;

        private:
            FilterControl& control;
            juce::ComponentDragger dragger;
            juce::ComponentBoundsConstrainer constrainer;
            bool chainHalf; // true for attack
            bool selected = false;
            bool hovered = false;
            juce::Font font;
            juce::String caption;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableDot)
        };

        FilterControl (FilterGraph& graph, int bandIndex, bool isAttack, const juce::String& caption);
        ~FilterControl() override;

        /** The handle's point read back from its centre, clamped to the range. */
        float getFrequency() const;
        float getGain() const;
        /** Places the handle at a point and takes the Q, telling no listener. */
        void setPoint (float frequency, float gainDb, float newQ);
        /** Stores the range only (the area is set by FilterGraph::setBandRange). */
        void setRange (float minimumFrequency, float maximumFrequency, float minimumGainDb, float maximumGainDb);
        /** Q at wheel positions 0 and 1 and the skew between them; the position
            follows the current Q. */
        void setQRange (float minimumQ, float maximumQ, float skew);
        float getQ() const noexcept { return q; }
        /** Moves the wheel position by 0.25 per unit of wheel delta (clamped to
            0..1), recomputes Q and tells the listeners. */
        void adjustQ (float wheelDelta);
        void setSelected (bool shouldBeSelected) { dot.setSelected (shouldBeSelected); }

        int getBandIndex() const noexcept { return band; }
        FilterGraph& getGraph() noexcept { return graph; }
        DraggableDot& getDot() noexcept { return dot; }

        void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

        float q = 0.707f;
        float qPosition = (0.707f - 0.1f) / 99.9f;
        float qSkew = 1.0f;
        float qMin = 0.1f;
        float qMax = 100.0f;
        float minFrequency = 0.0f, maxFrequency = 0.0f;
        float minGain = 0.0f, maxGain = 0.0f;
        /** While false, nothing that happens to this band reaches a listener. */
        bool notifyListeners = true;

    private:
        FilterGraph& graph;
        const int band;
        DraggableDot dot;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterControl)
    };

    //==============================================================================
    /** Five bands captioned "1" to "5"; isAttack picks the colours. */
    explicit FilterGraph (bool isAttack);
    ~FilterGraph() override;

    void addListener (Listener* listener);

    /** Gain at the top edge (its negative at the bottom). The grid follows at
        the next resize. */
    void setDbRange (float newDbRange);
    float getDbRange() const noexcept { return dbRange; }

    void setBandRange (int band, float minimumFrequency, float maximumFrequency, float minimumGainDb,
                       float maximumGainDb);
    void setBandQRange (int band, float minimumQ, float maximumQ, float skew);
    /** Moves the band's handle without notifying anyone. */
    void setBandPoint (int band, float frequency, float gainDb, float q);
    /** The band's response takes the rate and the five normalised coefficients. */
    void setBandCoefficients (int band, double sampleRate, const juce::IIRCoefficients& coefficients);
    void setSelectedBand (int band);
    int getSelectedBand() const noexcept { return selectedBand; }

    float getBandFrequency (int band) const;
    float getBandGain (int band) const;
    float getBandQ (int band) const;

    /** The summed response of all bands in dB, never below -100. */
    float getResponseDb (float frequency) const;

    /** Sends bandMenuRequested for that control's band when notify is true. */
    void notifyBandMenuRequested (FilterControl* control, bool notify, const juce::MouseEvent& event);

    int getNumBands() const noexcept { return numBands; }
    FilterControl& getControl (int band) const { return *controls.getUnchecked (band); }
    const FilterResponse& getResponse (int band) const { return *responses.getUnchecked (band); }

    /** The rate the coefficients of a display are made for: the processor's rate,
        or 44100 Hz while the host has not given one (a rate of 0 would make every
        coefficient undefined). */
    static double getDisplaySampleRate (double processorSampleRate) noexcept;

    //==============================================================================
    float frequencyToX (float frequency) const;
    float xToFrequency (float x) const;
    float gainToY (float gainDb) const;
    float yToGain (float y) const;

    /** Where the curve was last traced: its x positions, for checks of the
        sampling. */
    const juce::Path& getResponsePath() const noexcept { return responsePath; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override {}
    void paintOverChildren (juce::Graphics&) override {}

protected:
    /** For the twins of this editor: their band captions (one per band) and the
        distance in pixels between the curve's points after the first two. */
    FilterGraph (bool isAttack, const juce::StringArray& bandCaptions, int curveStepPixels);

    /** Drawn after the curve and before the grid; the curve's path and gradient
        are given as the curve was stroked. Nothing here. */
    virtual void paintOverCurve (juce::Graphics& g, juce::Path& curve, const juce::ColourGradient& gradient);

    /** The design unit: width / 388. */
    float getUnit() const noexcept { return (float) getWidth() / 388.0f; }

private:
    template <typename Call>
    void callListeners (Call&& call)
    {
        for (auto* listener : listeners)
            call (*listener);
    }

    void traceResponse();

    float minFrequency = 20.0f;
    float maxFrequency = 20000.0f;
    float dbRange = 6.0f;
    juce::Colour curveColour { 0xffd4d0c7 };
    int selectedBand = 0;
    const int numBands;
    const int curveStep;
    const float logOfSpan = std::log (1000.0f);
    juce::OwnedArray<FilterResponse> responses;
    juce::OwnedArray<FilterControl> controls;
    juce::Array<Listener*> listeners;
    juce::Path minorGrid, majorGrid, responsePath;
    juce::Colour accentColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterGraph)
};
