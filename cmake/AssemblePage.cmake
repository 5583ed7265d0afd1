# Puts a page's styles and scripts into its HTML, so that the page is one file
# that works opened from disk or from any static host: each part given, the
# file -DPART=file, takes the place of /*@PART@*/ in -DTEMPLATE=file.
# Run as: cmake -DTEMPLATE=page.html -DSHARED=shared.css ... -DOUT=file -P AssemblePage.cmake
file(READ ${TEMPLATE} html)
foreach(part SHARED STYLE SCRIPT CORE ZIP)
  if(NOT DEFINED ${part})
    continue()
  endif()
  file(READ ${${part}} text)
  # Inside <script> or <style> only this would end the element early.
  string(FIND "${text}" "</script" script_end)
  string(FIND "${text}" "</style" style_end)
  if(NOT script_end EQUAL -1 OR NOT style_end EQUAL -1)
    message(FATAL_ERROR "${${part}} holds a closing tag and can't be put inside the page")
  endif()
  string(REPLACE "/*@${part}@*/" "${text}" html "${html}")
endforeach()
file(WRITE ${OUT}.part "${html}")
file(RENAME ${OUT}.part ${OUT})
