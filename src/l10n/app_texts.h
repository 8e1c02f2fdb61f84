#pragma once

// Every fixed UI text, by accessor name, grouped by the screen that shows it first (a text shown in several
// places is one entry). AppLocalizations declares one pure virtual accessor per entry, so a language that lacks a
// text does not compile; the list also lets tests walk every text of every language.
#define QM_APP_FIXED_TEXTS(X)                      \
    /* application, reply drafts, notifications */ \
    X(appTitle)                                    \
    X(replyPrefix)                                 \
    X(forwardPrefix)                               \
    X(preparingAttachments)                        \
    X(noSubject)                                   \
    X(unknownSender)                               \
    /* tray menu */                                \
    X(trayOpen)                                    \
    X(newEmail)                                    \
    X(startWithWindows)                            \
    X(quit)                                        \
    /* updates */                                  \
    X(updateRequiredTitle)                         \
    X(updateRequiredText)                          \
    X(updateNow)                                   \
    X(updateDownloading)                           \
    X(updateFailed)                                \
    X(tryAgain)                                    \
    X(newEmailsChannel)                            \
    /* thread actions */                           \
    X(actionArchive)                               \
    X(actionDelete)                                \
    X(actionMarkRead)                              \
    X(actionMarkUnread)                            \
    X(actionPin)                                   \
    X(actionUnpin)                                 \
    X(actionNothing)                               \
    X(actionFailed)                                \
    /* screen readers */                           \
    X(unreadState)                                 \
    X(hasAttachmentsState)                         \
    X(conversationPane)                            \
    X(messageBody)                                 \
    /* inbox screen and folder pane */             \
    X(menu)                                        \
    X(back)                                        \
    X(accounts)                                    \
    X(allInboxes)                                  \
    X(addAccount)                                  \
    X(folders)                                     \
    X(swipeActions)                                \
    X(signature)                                   \
    X(signOut)                                     \
    /* folder names by role */                     \
    X(folderInbox)                                 \
    X(folderDrafts)                                \
    X(folderSent)                                  \
    X(folderArchive)                               \
    X(folderSpam)                                  \
    X(folderTrash)                                 \
    /* message list */                             \
    X(refresh)                                     \
    X(searchMail)                                  \
    X(clearSearch)                                 \
    X(categoryAll)                                 \
    X(categoryPeople)                              \
    X(categoryNotifications)                       \
    X(categoryNewsletters)                         \
    X(pinned)                                      \
    X(emptyFolder)                                 \
    X(emptySearch)                                 \
    X(listLoadFailed)                              \
    /* reading pane */                             \
    X(selectEmail)                                 \
    X(recipientsTo)                                \
    X(recipientsCc)                                \
    X(reply)                                       \
    X(replyAll)                                    \
    X(forward)                                     \
    X(imagesHidden)                                \
    X(showImages)                                  \
    X(openFailed)                                  \
    X(openedPartly)                                \
    X(attachmentOpen)                              \
    X(attachmentSaveAs)                            \
    X(attachmentFailed)                            \
    X(attachmentIsProgram)                         \
    /* composer */                                 \
    X(composeFrom)                                 \
    X(composeBcc)                                  \
    X(showCcBcc)                                   \
    X(composeSubject)                              \
    X(composeBodyHint)                             \
    X(attachFiles)                                 \
    X(removeAttachment)                            \
    X(send)                                        \
    X(close)                                       \
    X(showQuoted)                                  \
    X(hideQuoted)                                  \
    X(discardTitle)                                \
    X(discardText)                                 \
    X(keepEditing)                                 \
    X(discard)                                     \
    X(noRecipient)                                 \
    X(attachmentsTooLarge)                         \
    X(sending)                                     \
    X(undo)                                        \
    X(conversationArchived)                        \
    X(conversationDeleted)                         \
    X(you)                                         \
    X(signOutQuestion)                             \
    X(signOutExplained)                            \
    X(moveTo)                                      \
    X(filterFolders)                               \
    X(noMatchingFolders)                           \
    X(moveAcrossAccounts)                          \
    X(emailSent)                                   \
    X(reopen)                                      \
    X(sendFailed)                                  \
    X(defaultSignature)                            \
    /* sign-in */                                  \
    X(signInTitle)                                 \
    X(signInSubtitle)                              \
    X(emailAddress)                                \
    X(password)                                    \
    X(showPassword)                                \
    X(hidePassword)                                \
    X(signIn)                                      \
    X(signingIn)                                   \
    X(invalidEmail)                                \
    X(emptyPassword)                               \
    X(wrongPassword)                               \
    X(noConnection)                                \
    X(unexpectedError)                             \
    X(keyringUnavailable)                          \
    X(poweredBy)                                   \
    /* splash */                                   \
    X(tagline)                                     \
    /* settings dialogs */                         \
    X(swipeRight)                                  \
    X(swipeLeft)                                   \
    X(cancel)                                      \
    X(save)                                        \
    X(signatureHint)                               \
    /* desktop shell */                            \
    X(startWithSystem)                             \
    X(sendingBeforeQuit)                           \
    /* default mail program */                     \
    X(defaultMailProgram)                          \
    X(makeDefaultMailProgram)                      \
    X(isDefaultMailProgram)                        \
    X(notDefaultMailProgram)                       \
    X(undoDefaultMailProgram)                      \
    X(chooseMailProgramInSettings)                 \
    X(defaultMailProgramFailed)                    \
    /* mail kept on this computer */               \
    X(mailOnThisComputer)                          \
    X(keepMailCopy)                                \
    X(keepMailCopyExplained)                       \
    X(freeUpSpace)                                 \
    X(spaceFreed)                                  \
    X(offlineShowingKept)                          \
    /* sending under network faults */             \
    X(sendUnconfirmed)                             \
    /* sign-in: servers set up by hand */          \
    X(serversNotFound)                             \
    X(otherSettings)                               \
    X(incomingMail)                                \
    X(outgoingMail)                                \
    X(serverHost)                                  \
    X(serverPort)                                  \
    X(serverSecurity)                              \
    X(serverUserName)                              \
    X(incomingServerFailed)                        \
    X(outgoingServerFailed)                        \
    X(serverHostNotFound)                          \
    X(serverPortClosed)                            \
    X(serverSecurityMismatch)                      \
    X(serverCertificateInvalid)                    \
    X(serverNotAnswering)                          \
    X(serverLoginRejected)                         \
    /* sign-in in the browser (OAuth) */           \
    X(continueInBrowser)                           \
    X(browserSignInTimedOut)                       \
    X(browserSignInRefused)                        \
    /* servers named outside the domain */         \
    X(foreignServersNote)                          \
    X(useTheseServers)                             \
    X(signInAgainNeeded)                           \
    /* keyboard shortcuts and printing */          \
    X(keyboardShortcuts)                           \
    X(shortcutAction)                              \
    X(shortcutKeys)                                \
    X(nextConversation)                            \
    X(previousConversation)                        \
    X(openConversation)                            \
    X(toggleReadState)                             \
    X(togglePinned)                                \
    X(moveToFolder)                                \
    X(clearSearchOrBack)                           \
    X(print)                                       \
    X(saveAsPdf)                                   \
    X(pdfFiles)                                    \
    X(printFailed)                                 \
    X(printDate)                                   \
    /* outgoing mail, loading files, dead ends */  \
    X(attachmentNoProgram)                         \
    X(signatureUnreadable)                         \
    X(signatureNotAdded)                           \
    X(signatureNotSaved)                           \
    X(senderName)                                  \
    X(senderNameHint)                              \
    X(waitingForFiles)                             \
    X(filesUnreadable)                             \
    X(discardLoadingText)
