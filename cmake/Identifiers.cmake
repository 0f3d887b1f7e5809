# Identifier settings shared with the main application. Only the base and the
# team identifier are free; the others are derived from them unless overridden.
set(LQ_PRODUCT_BASE_IDENTIFIER "org.example.LQToday" CACHE STRING "Reverse-DNS identifier of the product")
set(LQ_DEVELOPER_TEAM_IDENTIFIER "LQTEAM0001" CACHE STRING "Developer team identifier that prefixes the app group")
set(LQ_MAIN_APP_BUNDLE_IDENTIFIER "${LQ_PRODUCT_BASE_IDENTIFIER}Mac" CACHE STRING "Bundle identifier of the main application")
set(LQ_WIDGET_BUNDLE_IDENTIFIER "${LQ_MAIN_APP_BUNDLE_IDENTIFIER}.todayWidget" CACHE STRING "Bundle identifier of the widget")
set(LQ_APP_GROUP_SUITE_NAME "${LQ_DEVELOPER_TEAM_IDENTIFIER}.group.${LQ_PRODUCT_BASE_IDENTIFIER}" CACHE STRING "Shared defaults suite and store group")
set(LQ_CORE_KIT_BUNDLE_IDENTIFIER "${LQ_PRODUCT_BASE_IDENTIFIER}.LQCoreKit" CACHE STRING "Bundle identifier of the core kit")
set(LQ_SUGGESTION_CANDIDATE_ITEM_IDENTIFIER "${LQ_PRODUCT_BASE_IDENTIFIER}.addTransactionForm.suggestionCandidateItem" CACHE STRING "Touch bar candidate item identifier")

configure_file(${CMAKE_CURRENT_LIST_DIR}/Identifiers.h.in ${CMAKE_BINARY_DIR}/generated/lq/Identifiers.h @ONLY)
add_library(lq_identifiers INTERFACE)
target_include_directories(lq_identifiers INTERFACE ${CMAKE_BINARY_DIR}/generated)
