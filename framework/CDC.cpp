/*
 * Begins painting in the constructor and ends it in the destructor.
 */
#include "framework/CDC.h"

#include "framework/CWnd.h"

CPaintDC::CPaintDC(CWnd* window) : m_hWnd(window->m_hWnd) {
    Attach(::BeginPaint(m_hWnd, &m_ps));
}

CPaintDC::~CPaintDC() {
    ::EndPaint(m_hWnd, &m_ps);
    // Keeps the base destructor from calling DeleteDC on a context that EndPaint has released.
    Detach();
}
