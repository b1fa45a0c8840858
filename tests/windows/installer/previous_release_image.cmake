# Run by CPack before it packs the previous release's installer: that release carried the
# sample image among its files, which this build's install tree no longer holds.
file(COPY "${CPACK_QM520_PREVIOUS_IMAGE}" DESTINATION "${CPACK_TEMPORARY_DIRECTORY}")
